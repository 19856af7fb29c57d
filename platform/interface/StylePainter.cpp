/*
 * Paints the standard controls on a cairo context from rectangles, colours and a State passed in,
 * and keeps nothing between calls. Solid areas, rules, bevels and carets come down to FillRect and
 * outlines to StrokeRect, which between them turn inclusive pixel edges into cairo's coordinates.
 * The larger painters work from back to front: ground, then frame, then text through Label. Code
 * that clips or changes antialiasing wraps itself in a save and restore, while the plain helpers
 * leave their colour and line width set on the context.
 */
#include "platform/interface/StylePainter.h"

#include "platform/interface/TextLayout.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace platform::style {

void SetColor(cairo_t* cr, rgb_color c)
{
    // Alpha is ignored, so every colour set here paints opaque.
    cairo_set_source_rgb(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
}

void FillRect(cairo_t* cr, BRect r, rgb_color color)
{
    if (!r.IsValid())
        return;
    SetColor(cr, color);
    // Edges are inclusive: BRect(0, 0, 9, 9) has a Width() of 9 but covers ten columns, hence the
    // added one.
    cairo_rectangle(cr, r.left, r.top, r.Width() + 1, r.Height() + 1);
    cairo_fill(cr);
}

void StrokeRect(cairo_t* cr, BRect r, rgb_color color)
{
    if (!r.IsValid())
        return;
    SetColor(cr, color);
    cairo_set_line_width(cr, 1);
    // A one-pixel stroke straddles its path, so the half pixel puts it on whole pixels. For edges
    // 0 to 9 the path runs from 0.5 to 9.5 and covers columns 0 to 9, with no extra one needed.
    cairo_rectangle(cr, r.left + 0.5, r.top + 0.5, r.Width(), r.Height());
    cairo_stroke(cr);
}

namespace {

void HLine(cairo_t* cr, float x0, float x1, float y, rgb_color color)
{
    FillRect(cr, BRect(x0, y, x1, y), color);
}

void VLine(cairo_t* cr, float x, float y0, float y1, rgb_color color)
{
    FillRect(cr, BRect(x, y0, x, y1), color);
}

rgb_color Mix(rgb_color a, rgb_color b, float t)
{
    // The subtraction is done in int, so darkening works too: 216 towards 152 at 0.5 gives 184.
    // Keep t within 0 to 1, or the result may not fit the byte.
    auto m = [t](uint8 x, uint8 y) { return uint8(std::lround(x + (y - x) * t)); };
    return {m(a.red, b.red), m(a.green, b.green), m(a.blue, b.blue), 255};
}

} // namespace

void Bevel(cairo_t* cr, BRect r, rgb_color topLeft, rgb_color bottomRight)
{
    HLine(cr, r.left, r.right, r.top, topLeft);
    VLine(cr, r.left, r.top, r.bottom, topLeft);
    // Starting one pixel in leaves the bottom-left and top-right corners to the `topLeft` colour;
    // only the bottom-right corner takes the other.
    HLine(cr, r.left + 1, r.right, r.bottom, bottomRight);
    VLine(cr, r.right, r.top + 1, r.bottom, bottomRight);
}

float CenteredBaseline(const BFont& font, BRect rect)
{
    font_height h;
    font.GetHeight(&h);
    float height = rect.Height() + 1;
    // Adding a half before the floor rounds to a whole pixel. With 20 rows from 0, ascent 10 and
    // descent 3, it is 3.5 + 10 + 0.5, so the baseline is 14.
    return std::floor(rect.top + (height - (h.ascent + h.descent)) / 2 + h.ascent + 0.5f);
}

void Label(cairo_t* cr, const BFont& font, const char* text, float x, float baseline,
           bool enabled, rgb_color color)
{
    if (!text || !*text)
        return;
    cairo_save(cr);
    // A disabled label ignores the colour passed in.
    SetColor(cr, enabled ? color : kDisabledText);
    draw_text(cr, font, text, -1, x, baseline);
    cairo_restore(cr);
}

void BoxFrame(cairo_t* cr, BRect b, border_style border)
{
    switch (border) {
    case B_FANCY_BORDER:
        // An etched line: shadow outside, light inside.
        StrokeRect(cr, BRect(b.left, b.top, b.right - 1, b.bottom - 1), kShadow);
        // The same outline moved one pixel right and down, so the pair exactly fills `b` and light
        // ends up outermost on the right and bottom.
        StrokeRect(cr, BRect(b.left + 1, b.top + 1, b.right, b.bottom), kLight);
        break;
    case B_PLAIN_BORDER:
        StrokeRect(cr, b, kFrame);
        break;
    case B_NO_BORDER:
        break;
    }
}

void Button(cairo_t* cr, BRect b, const BFont& font, const char* label, const State& s)
{
    BRect face = b;
    if (s.isDefault) {
        // The default button sits in a dark ring.
        StrokeRect(cr, b, s.enabled ? kDarkShadow : kShadow);
        face.InsetBy(1, 1);
    }
    // A raised face runs from light to dark (239 down to 206), a pressed one is darker and runs
    // the other way (184 up to 197).
    rgb_color top = s.pressed ? Mix(kPanel, kShadow, 0.5f) : Mix(kPanel, kLight, 0.6f);
    rgb_color bottom = s.pressed ? Mix(kPanel, kShadow, 0.3f) : Mix(kPanel, kShadow, 0.15f);
    BRect inner = face.InsetByCopy(1, 1);
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, inner.top, 0, inner.bottom + 1);
    cairo_pattern_add_color_stop_rgb(gradient, 0, top.red / 255.0, top.green / 255.0,
                                     top.blue / 255.0);
    cairo_pattern_add_color_stop_rgb(gradient, 1, bottom.red / 255.0, bottom.green / 255.0,
                                     bottom.blue / 255.0);
    cairo_set_source(cr, gradient);
    cairo_rectangle(cr, inner.left, inner.top, inner.Width() + 1, inner.Height() + 1);
    cairo_fill(cr);
    // The context holds its own reference to the pattern, so this only gives up ours.
    cairo_pattern_destroy(gradient);
    StrokeRect(cr, face, s.enabled ? kFrame : kShadow);
    if (!s.pressed)
        Bevel(cr, inner, kLight, Mix(kPanel, kShadow, 0.4f));
    float width = font.StringWidth(label);
    float x = std::floor(face.left + (face.Width() + 1 - width) / 2);
    // The pressed label drops one pixel, and the focus line follows because it is placed from the
    // same baseline.
    float baseline = CenteredBaseline(font, face) + (s.pressed ? 1 : 0);
    Label(cr, font, label, x, baseline, s.enabled);
    if (s.focused && s.enabled)
        FocusMark(cr, BRect(x, baseline + 2, x + width - 1, baseline + 2));
}

namespace {

// The square or circle of a check box or radio button: 13 pixels, centred on the left.
BRect MarkRect(BRect b)
{
    float size = 13;
    // In a view of 19 rows the mark starts 3 rows down and covers rows 3 to 15. In one shorter
    // than 13 rows it sticks out above and below.
    float top = std::floor(b.top + (b.Height() + 1 - size) / 2);
    return BRect(b.left + 1, top, b.left + size, top + size - 1);
}

void MarkLabel(cairo_t* cr, BRect b, BRect mark, const BFont& font, const char* label,
               const State& s)
{
    float x = mark.right + 5;
    float baseline = CenteredBaseline(font, b);
    Label(cr, font, label, x, baseline, s.enabled);
    // Without a label there is nothing to underline, so such a box shows no focus here.
    if (s.focused && s.enabled && label && *label) {
        float width = font.StringWidth(label);
        FocusMark(cr, BRect(x, baseline + 2, x + width - 1, baseline + 2));
    }
}

} // namespace

void CheckBox(cairo_t* cr, BRect b, const BFont& font, const char* label, bool on,
              const State& s)
{
    BRect mark = MarkRect(b);
    FillRect(cr, mark.InsetByCopy(1, 1), s.enabled ? kField : kDisabledField);
    Bevel(cr, mark, kShadow, kLight);
    // Drawn over the outermost pixels of the fill, which leaves a 9 by 9 field for the tick.
    StrokeRect(cr, mark.InsetByCopy(1, 1), s.enabled ? kFrame : kShadow);
    if (on) {
        cairo_save(cr);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
        SetColor(cr, s.enabled ? kFocus : kDisabledText);
        cairo_set_line_width(cr, 2);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        // With its two-pixel round pen the tick spans 2.5 to 11 across and 2.5 to 10.5 down, just
        // inside the field, which spans 2 to 11.
        cairo_move_to(cr, mark.left + 3.5, mark.top + 6.5);
        cairo_line_to(cr, mark.left + 5.5, mark.top + 9.5);
        cairo_line_to(cr, mark.left + 10, mark.top + 3.5);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
    MarkLabel(cr, b, mark, font, label, s);
}

void RadioButton(cairo_t* cr, BRect b, const BFont& font, const char* label, bool on,
                 const State& s)
{
    BRect mark = MarkRect(b);
    // The middle of 13 pixels. Radius 6 plus half the pen's width reaches 6.5, exactly the mark's
    // edge.
    double cx = mark.left + 6.5, cy = mark.top + 6.5;
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_arc(cr, cx, cy, 6, 0, 2 * M_PI);
    SetColor(cr, s.enabled ? kField : kDisabledField);
    // Keeps the circle's path so that the stroke below outlines the same shape.
    cairo_fill_preserve(cr);
    SetColor(cr, s.enabled ? kFrame : kShadow);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    if (on) {
        cairo_arc(cr, cx, cy, 3, 0, 2 * M_PI);
        SetColor(cr, s.enabled ? kFocus : kDisabledText);
        cairo_fill(cr);
    }
    cairo_restore(cr);
    MarkLabel(cr, b, mark, font, label, s);
}

BRect TextField(cairo_t* cr, BRect frame, const State& s)
{
    // Both branches below draw two one-pixel rings, so the text area stays put when the focus
    // changes.
    BRect inner = frame.InsetByCopy(2, 2);
    FillRect(cr, inner, s.enabled ? kField : kDisabledField);
    if (s.focused && s.enabled) {
        StrokeRect(cr, frame, kFocus);
        StrokeRect(cr, frame.InsetByCopy(1, 1), kFocus);
    } else {
        Bevel(cr, frame, kShadow, kLight);
        Bevel(cr, frame.InsetByCopy(1, 1), s.enabled ? kFrame : kShadow, kPanel);
    }
    return inner;
}

void FocusMark(cairo_t* cr, BRect r)
{
    FillRect(cr, r, kFocus);
}

void FocusFrame(cairo_t* cr, BRect bounds)
{
    StrokeRect(cr, bounds, kFocus);
}

void StatusBar(cairo_t* cr, BRect bar, float fraction, rgb_color barColor)
{
    if (!bar.IsValid())
        return;
    fraction = std::clamp(fraction, 0.0f, 1.0f);
    Bevel(cr, bar, kShadow, kLight);
    BRect inner = bar.InsetByCopy(1, 1);
    FillRect(cr, inner, kBarTrack);
    if (fraction > 0 && inner.IsValid()) {
        // Whole columns only: 100 columns at 0.256 fill 25. Below one column `right` falls left of
        // the track and nothing is drawn; at 1 it is the track's last column.
        float right = inner.left + std::floor((inner.Width() + 1) * fraction) - 1;
        if (right >= inner.left)
            FillRect(cr, BRect(inner.left, inner.top, right, inner.bottom), barColor);
    }
}

void ListFrame(cairo_t* cr, BRect bounds, bool focused)
{
    StrokeRect(cr, bounds, focused ? kFocus : kFrame);
}

void ListField(cairo_t* cr, BRect area)
{
    FillRect(cr, area, kField);
}

void ListRow(cairo_t* cr, BRect row, bool selected)
{
    FillRect(cr, row, selected ? kSelection : kField);
}

void ScrollBar(cairo_t* cr, BRect bar, BRect thumb)
{
    if (!bar.IsValid())
        return;
    VLine(cr, bar.left, bar.top, bar.bottom, kShadow);
    FillRect(cr, BRect(bar.left + 1, bar.top, bar.right, bar.bottom), kBarTrack);
    if (!thumb.IsValid())
        return;
    // A raised block: light along its top and left inside a shadow outline.
    FillRect(cr, thumb, kThumb);
    StrokeRect(cr, thumb, kShadow);
    // The highlights sit one pixel in, so the shadow outline stays whole.
    HLine(cr, thumb.left + 1, thumb.right - 1, thumb.top + 1, kLight);
    VLine(cr, thumb.left + 1, thumb.top + 1, thumb.bottom - 1, kLight);
}

void ClippedLabel(cairo_t* cr, BRect clip, const BFont& font, const char* text, float x,
                  float baseline, bool enabled)
{
    cairo_save(cr);
    cairo_rectangle(cr, clip.left, clip.top, clip.Width() + 1, clip.Height() + 1);
    // Clipping can only narrow the current clip, so the restore is what gives the caller its old
    // one back.
    cairo_clip(cr);
    Label(cr, font, text, x, baseline, enabled);
    cairo_restore(cr);
}

void TextLines(cairo_t* cr, const BFont& font, const std::vector<std::string>& lines, float x,
               float top)
{
    font_height h;
    font.GetHeight(&h);
    // Rounded up so that lines advance by whole pixels: ascent 9.3 and descent 2.4 give a step of
    // 14, with baselines at 10, 24 and 38 below `top`.
    float line = std::ceil(h.ascent + h.descent + 2);
    float baseline = top + std::ceil(h.ascent);
    for (const std::string& text : lines) {
        Label(cr, font, text.c_str(), x, baseline, true);
        // Advances for an empty string too, which leaves a blank line.
        baseline += line;
    }
}

void EditText(cairo_t* cr, BRect clip, const BFont& font, const EditLine& edit)
{
    cairo_save(cr);
    cairo_rectangle(cr, clip.left, clip.top, clip.Width() + 1, clip.Height() + 1);
    cairo_clip(cr);
    if (edit.showSelection && edit.selectionStart != edit.selectionEnd) {
        // Offsets outside the text are held to its ends by x_at_offset. The start is expected
        // before the end.
        float from = edit.x + x_at_offset(font, edit.text, edit.length, edit.selectionStart);
        float to = edit.x + x_at_offset(font, edit.text, edit.length, edit.selectionEnd);
        // Widened to whole columns: 10.4 to 30.2 fills columns 10 to 30. It goes under the text,
        // so it must be drawn first.
        FillRect(cr, BRect(std::floor(from), edit.line.top, std::ceil(to) - 1, edit.line.bottom),
                 kSelection);
    }
    SetColor(cr, edit.editable ? kText : kDisabledText);
    draw_text(cr, font, edit.text, edit.length, edit.x, edit.baseline);
    // Zero is a real caret position, before the first character.
    if (edit.caret >= 0) {
        float caret = std::floor(edit.x + x_at_offset(font, edit.text, edit.length, edit.caret));
        FillRect(cr, BRect(caret, edit.line.top, caret, edit.line.bottom), kText);
    }
    cairo_restore(cr);
}

void AlertIcon(cairo_t* cr, BRect icon, rgb_color color, const char* mark)
{
    float size = icon.Width() + 1;
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    // The radius is a pixel short of the edge, which leaves a margin all round.
    cairo_arc(cr, icon.left + size / 2, icon.top + size / 2, size / 2 - 1, 0, 2 * M_PI);
    SetColor(cr, color);
    cairo_fill(cr);
    // A copy, so that setting the size leaves the shared bold font alone.
    BFont font(be_bold_font);
    font.SetSize(22);
    float width = font.StringWidth(mark);
    // Only the horizontal place follows the icon's size. The font size and the baseline 24 pixels
    // down are fixed, so an icon of another size needs both changed.
    Label(cr, font, mark, std::floor(icon.left + (size - width) / 2), icon.top + 24, true,
          kLight);
    cairo_restore(cr);
}

} // namespace platform::style
