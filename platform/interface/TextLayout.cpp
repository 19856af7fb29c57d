// Every thread that measures or draws text gets its own pango font map and context: pango's
// objects are not meant to be shared between threads, and each window draws on its own thread.
//
// Layouts are in the window's units and serve every scale: a window at scale 2 draws them on a
// surface with that device scale, where cairo renders (and hints) each glyph at the screen's
// size, so text is as sharp as text of twice the size, while every glyph stands where it
// stands at 1x and labels keep the widths they were laid out for.
#include "platform/interface/TextLayout.h"

#include <pango/pangocairo.h>

#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

namespace platform {
namespace {

std::string font_key(const BFont& font)
{
    std::string key = font.Family();
    key += '\x1f';
    key += font.Style();
    key += '\x1f';
    key += std::to_string(font.Size());
    key += '\x1f';
    key += std::to_string(font.Face());
    return key;
}

PangoFontDescription* make_description(const BFont& font)
{
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, font.Family());
    std::string style = font.Style();
    bool bold = (font.Face() & B_BOLD_FACE) || style.find("Bold") != std::string::npos;
    bool italic = (font.Face() & B_ITALIC_FACE) || style.find("Oblique") != std::string::npos
        || style.find("Italic") != std::string::npos;
    pango_font_description_set_weight(desc, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(desc, italic ? PANGO_STYLE_OBLIQUE : PANGO_STYLE_NORMAL);
    if (style.find("Condensed") != std::string::npos)
        pango_font_description_set_stretch(desc, PANGO_STRETCH_CONDENSED);
    pango_font_description_set_absolute_size(desc, double(font.Size()) * PANGO_SCALE);
    return desc;
}

class ThreadText {
public:
    ThreadText()
    {
        fMap = pango_cairo_font_map_new();
        fContext = pango_font_map_create_context(fMap);
        // Fixed options, so that pictures of windows come out the same on every machine.
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
        pango_cairo_context_set_font_options(fContext, options);
        cairo_font_options_destroy(options);
        // Glyphs stand where the font puts them, not each on a whole pixel: rounding every
        // advance up widens a ten-pixel label by up to half a pixel a letter, which is what
        // made labels outgrow the frames they were laid out for. Outlines stay hinted.
        pango_context_set_round_glyph_positions(fContext, FALSE);
    }
    ~ThreadText()
    {
        Clear();
        for (auto& [key, desc] : fDescriptions)
            pango_font_description_free(desc);
        g_object_unref(fContext);
        g_object_unref(fMap);
    }

    const PangoFontDescription* Description(const BFont& font, const std::string& key)
    {
        auto it = fDescriptions.find(key);
        if (it != fDescriptions.end())
            return it->second;
        PangoFontDescription* desc = make_description(font);
        fDescriptions.emplace(key, desc);
        return desc;
    }

    PangoLayout* Layout(const BFont& font, const char* text, int32 length)
    {
        std::string fkey = font_key(font);
        std::string key = fkey;
        key += '\x1e';
        key.append(text, size_t(length));
        auto it = fLayouts.find(key);
        if (it != fLayouts.end())
            return it->second;
        // A window shows a few dozen strings; a bounded cache keeps a long session from
        // growing without end.
        if (fLayouts.size() >= 1024)
            Clear();
        PangoLayout* layout = pango_layout_new(fContext);
        pango_layout_set_font_description(layout, Description(font, fkey));
        pango_layout_set_single_paragraph_mode(layout, TRUE);
        pango_layout_set_text(layout, text, length);
        fLayouts.emplace(std::move(key), layout);
        return layout;
    }

    font_height Metrics(const BFont& font)
    {
        std::string key = font_key(font);
        auto it = fMetrics.find(key);
        if (it != fMetrics.end())
            return it->second;
        PangoFontMetrics* metrics
            = pango_context_get_metrics(fContext, Description(font, key), nullptr);
        font_height height;
        height.ascent = float(pango_font_metrics_get_ascent(metrics)) / PANGO_SCALE;
        height.descent = float(pango_font_metrics_get_descent(metrics)) / PANGO_SCALE;
        height.leading = 0;
        pango_font_metrics_unref(metrics);
        fMetrics.emplace(key, height);
        return height;
    }

private:
    void Clear()
    {
        for (auto& [key, layout] : fLayouts)
            g_object_unref(layout);
        fLayouts.clear();
    }

    PangoFontMap* fMap;
    PangoContext* fContext;
    std::unordered_map<std::string, PangoFontDescription*> fDescriptions;
    std::unordered_map<std::string, PangoLayout*> fLayouts;
    std::unordered_map<std::string, font_height> fMetrics;
};

ThreadText& thread_text()
{
    thread_local ThreadText text;
    return text;
}

int32 clamp_length(const char* text, int32 length)
{
    if (!text)
        return 0;
    int32 all = int32(strlen(text));
    return length < 0 || length > all ? all : length;
}

} // namespace

TextMetrics measure_text(const BFont& font, const char* text, int32 length)
{
    length = clamp_length(text, length);
    font_height height = thread_text().Metrics(font);
    TextMetrics metrics{0, height.ascent, height.descent};
    if (length == 0)
        return metrics;
    PangoRectangle logical;
    pango_layout_get_extents(thread_text().Layout(font, text, length), nullptr, &logical);
    metrics.width = float(logical.width) / PANGO_SCALE;
    return metrics;
}

font_height font_metrics(const BFont& font)
{
    return thread_text().Metrics(font);
}

void draw_text(cairo_t* cr, const BFont& font, const char* text, int32 length, double x,
               double baseline)
{
    length = clamp_length(text, length);
    if (length == 0)
        return;
    PangoLayout* layout = thread_text().Layout(font, text, length);
    double top = baseline - double(pango_layout_get_baseline(layout)) / PANGO_SCALE;
    cairo_move_to(cr, x, top);
    pango_cairo_show_layout(cr, layout);
}

float ink_overhang(const BFont& font, const char* text, int32 length)
{
    length = clamp_length(text, length);
    if (length == 0)
        return 0;
    PangoRectangle ink;
    pango_layout_get_extents(thread_text().Layout(font, text, length), &ink, nullptr);
    return ink.x < 0 ? std::ceil(float(-ink.x) / PANGO_SCALE) : 0;
}

int32 offset_at_x(const BFont& font, const char* text, int32 length, float x)
{
    length = clamp_length(text, length);
    if (length == 0 || x <= 0)
        return 0;
    PangoLayout* layout = thread_text().Layout(font, text, length);
    int index = 0;
    int trailing = 0;
    pango_layout_xy_to_index(layout, int(x * PANGO_SCALE), 0, &index, &trailing);
    // `trailing` counts characters past the one hit; step over whole UTF-8 sequences.
    const char* p = text + index;
    while (trailing-- > 0 && p < text + length)
        p = g_utf8_next_char(p);
    int32 offset = int32(p - text);
    return offset > length ? length : offset;
}

float x_at_offset(const BFont& font, const char* text, int32 length, int32 offset)
{
    length = clamp_length(text, length);
    if (length == 0 || offset <= 0)
        return 0;
    if (offset >= length)
        return measure_text(font, text, length).width;
    PangoRectangle pos;
    pango_layout_index_to_pos(thread_text().Layout(font, text, length), offset, &pos);
    return float(pos.x) / PANGO_SCALE;
}

} // namespace platform
