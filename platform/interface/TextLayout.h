// Text through pango: measuring and drawing a string in a BFont, with a per-thread cache of
// laid-out strings, since a window draws the same few labels again and again.
// Internal to platform/interface.
#pragma once

#include "platform/interface/BFont.h"

typedef struct _cairo cairo_t;

namespace platform {

struct TextMetrics {
    float width;   // advance of the whole string, pixels
    float ascent;  // of the font, pixels
    float descent;
};

TextMetrics measure_text(const BFont& font, const char* text, int32 length);
font_height font_metrics(const BFont& font);
// Draws with the cairo source already set; (x, baseline) is the string's left end on its
// baseline, as the platform places strings.
void draw_text(cairo_t* cr, const BFont& font, const char* text, int32 length, double x,
               double baseline);
// How far the ink of `text` reaches left of where it is drawn, in whole pixels (0 for none): a
// glyph like "T" may begin a fraction of a pixel before its origin, and a label drawn at its
// frame's left edge would lose that column.
float ink_overhang(const BFont& font, const char* text, int32 length);
// The byte offset in `text` of the character boundary nearest to `x` pixels from its start.
int32 offset_at_x(const BFont& font, const char* text, int32 length, float x);
// The pixel position of the character boundary at byte `offset`.
float x_at_offset(const BFont& font, const char* text, int32 length, int32 offset);

} // namespace platform
