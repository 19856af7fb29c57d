/*
 * Draws a frame on the panel background, with a bold label set into its top edge when there is
 * one. Changes to the border or label only store the new value and invalidate; Draw() works out
 * the layout each time.
 */
#include "platform/interface/BBox.h"

#include "platform/interface/StylePainter.h"
#include "platform/interface/ViewPainter.h"

BBox::BBox(BRect frame, const char* name, uint32 resizingMode, uint32 flags, border_style border)
    : BView(frame, name, resizingMode, flags), fBorder(border)
{
    SetViewColor(kPanelBackground);
    SetLowColor(kPanelBackground);
    SetFont(be_bold_font);
}

BBox::~BBox() = default;

void BBox::AttachedToWindow() {}

void BBox::Draw(BRect)
{
    platform::ViewPainter painter(*this);
    if (!painter)
        return;
    BRect frame = Bounds();
    BFont font;
    GetFont(&font);
    font_height height;
    font.GetHeight(&height);
    if (!fLabel.empty())
        frame.top = float(int((height.ascent + height.descent) / 2));
    platform::style::BoxFrame(painter.Canvas(), frame, fBorder);
    if (!fLabel.empty()) {
        // The label sits in a gap of the top edge.
        float width = font.StringWidth(fLabel.c_str());
        // Must follow the frame, since it paints over part of its top line. The gap starts 3
        // pixels before the text.
        platform::style::FillRect(painter.Canvas(), BRect(6, 0, 6 + width + 5, height.ascent + height.descent),
                                  ViewColor());
        platform::style::Label(painter.Canvas(), font, fLabel.c_str(), 9, height.ascent, true);
    }
}

void BBox::SetBorder(border_style border)
{
    if (border == fBorder)
        return;
    fBorder = border;
    Invalidate();
}

void BBox::SetLabel(const char* label)
{
    fLabel = label ? label : "";
    Invalidate();
}
