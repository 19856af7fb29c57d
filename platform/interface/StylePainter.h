// StylePainter: the one place that draws the standard look of the controls, a light-grey
// desktop style with bevelled frames. Widgets work out rectangles and state; these functions
// draw them on the canvas of the widget's ViewPainter, so no widget calls cairo itself. For
// the platform's own views (the interface kit's controls, the file panel's list); coordinates
// are the view's own, rectangles have the platform's inclusive edges.
#pragma once

#include "platform/interface/BFont.h"
#include "platform/interface/GraphicsDefs.h"
#include "platform/interface/InterfaceDefs.h"
#include "platform/support/BRect.h"

#include <string>
#include <vector>

// Only the painter and the back ends see inside the canvas.
typedef struct _cairo cairo_t;

namespace platform::style {

// The palette of the style.
inline constexpr rgb_color kPanel = {216, 216, 216, 255};
inline constexpr rgb_color kLight = {255, 255, 255, 255};
inline constexpr rgb_color kShadow = {152, 152, 152, 255};
inline constexpr rgb_color kDarkShadow = {96, 96, 96, 255};
inline constexpr rgb_color kFrame = {120, 120, 120, 255};
inline constexpr rgb_color kText = {0, 0, 0, 255};
inline constexpr rgb_color kDisabledText = {140, 140, 140, 255};
inline constexpr rgb_color kField = {255, 255, 255, 255};
inline constexpr rgb_color kDisabledField = {236, 236, 236, 255};
inline constexpr rgb_color kFocus = {0, 90, 190, 255};
inline constexpr rgb_color kSelection = {160, 196, 236, 255};
inline constexpr rgb_color kBar = {80, 140, 210, 255};
inline constexpr rgb_color kBarTrack = {236, 236, 236, 255};
inline constexpr rgb_color kThumb = {205, 205, 205, 255};

struct State {
    bool enabled = true;
    bool focused = false;
    bool pressed = false;
    bool isDefault = false;
};

void SetColor(cairo_t* cr, rgb_color color);
void FillRect(cairo_t* cr, BRect rect, rgb_color color);
// A one-pixel rectangle outline on pixel centres.
void StrokeRect(cairo_t* cr, BRect rect, rgb_color color);
// Two-tone frame: `topLeft` on the top and left edges, `bottomRight` on the others.
void Bevel(cairo_t* cr, BRect rect, rgb_color topLeft, rgb_color bottomRight);

// Text on a baseline; the colour follows the state.
void Label(cairo_t* cr, const BFont& font, const char* text, float x, float baseline,
           bool enabled, rgb_color color = kText);
// The baseline that centres one line of `font` in `rect`.
float CenteredBaseline(const BFont& font, BRect rect);

// Text on a baseline as Label, cut at the edges of `clip`.
void ClippedLabel(cairo_t* cr, BRect clip, const BFont& font, const char* text, float x,
                  float baseline, bool enabled);
// Lines of text one under another, the first line's top at `top`, a line's height the font's
// plus two pixels.
void TextLines(cairo_t* cr, const BFont& font, const std::vector<std::string>& lines, float x,
               float top);

// One line of editable text, cut at the edges of `clip`. `line` is the rows of the line, which
// the selection's background and the caret cover; offsets are bytes of `text`.
struct EditLine {
    const char* text = "";
    int32 length = 0;
    float x = 0;
    float baseline = 0;
    BRect line;
    bool editable = true;
    // Drawn only when `showSelection`, and only when it is not empty.
    int32 selectionStart = 0;
    int32 selectionEnd = 0;
    bool showSelection = false;
    // The caret before this offset; none when negative.
    int32 caret = -1;
};
void EditText(cairo_t* cr, BRect clip, const BFont& font, const EditLine& edit);

// The round mark of an alert in `icon` (a square), in `color`, `mark` white in its middle.
void AlertIcon(cairo_t* cr, BRect icon, rgb_color color, const char* mark);

void BoxFrame(cairo_t* cr, BRect bounds, border_style border);
void Button(cairo_t* cr, BRect bounds, const BFont& font, const char* label, const State& state);
void CheckBox(cairo_t* cr, BRect bounds, const BFont& font, const char* label, bool on,
              const State& state);
void RadioButton(cairo_t* cr, BRect bounds, const BFont& font, const char* label, bool on,
                 const State& state);
// A sunken text field; returns the rectangle inside its frame, where the text goes.
BRect TextField(cairo_t* cr, BRect frame, const State& state);
// The focus marks: a line under a label (`rect` is the line), and a ring on the edge of a
// view that has no label or frame of its own to mark (a picture, a small box).
void FocusMark(cairo_t* cr, BRect rect);
void FocusFrame(cairo_t* cr, BRect bounds);
void StatusBar(cairo_t* cr, BRect bar, float fraction, rgb_color barColor);

// A list of rows on a white field: its one-pixel frame (in the focus colour while it has the
// focus), the field, and a row's background, the selection's colour when it is selected.
void ListFrame(cairo_t* cr, BRect bounds, bool focused);
void ListField(cairo_t* cr, BRect area);
void ListRow(cairo_t* cr, BRect row, bool selected);
// A vertical scroll bar: a shadow line down its left column, the track right of it, and the
// thumb when the content does not fit (an invalid `thumb` draws none).
void ScrollBar(cairo_t* cr, BRect bar, BRect thumb);

} // namespace platform::style
