/*
 * Draws a single string, centred vertically and placed by fAlign; the setters repaint only when
 * something really changed.
 */
#include "platform/interface/BStringView.h"

#include "platform/interface/StylePainter.h"

#include <cmath>

BStringView::BStringView(BRect frame, const char* name, const char* text, uint32 resizingMode,
                         uint32 flags)
    : BView(frame, name, resizingMode, flags), fText(text ? text : "")
{
    SetViewColor(kPanelBackground);
    SetLowColor(kPanelBackground);
}

BStringView::~BStringView() = default;

void BStringView::AttachedToWindow() {}

void BStringView::Draw(BRect)
{
    if (fText.empty())
        return;
    BFont font;
    GetFont(&font);
    BRect bounds = Bounds();
    float width = font.StringWidth(fText.c_str());
    float x = 0;
    // With right at 99 and a text 40 wide, right alignment starts at 60 and centring at 30. A text
    // wider than the view gets a negative x in both cases, so its start is cut off.
    if (fAlign == B_ALIGN_RIGHT)
        x = bounds.right + 1 - width;
    else if (fAlign == B_ALIGN_CENTER)
        x = std::floor((bounds.Width() + 1 - width) / 2);
    DrawString(fText.c_str(), BPoint(x, platform::style::CenteredBaseline(font, bounds)));
}

void BStringView::SetText(const char* text)
{
    std::string value = text ? text : "";
    if (value == fText)
        return;
    fText = value;
    Invalidate();
}

void BStringView::SetAlignment(alignment flag)
{
    if (flag == fAlign)
        return;
    fAlign = flag;
    Invalidate();
}
