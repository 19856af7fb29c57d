/*
 * Draws a progress bar with one line of text above it. The setters only store their value and
 * invalidate; Draw works out the strings, their places and the filled fraction afresh from those
 * fields. The view's height is tied to the font and fBarHeight: AttachedToWindow sets it, and
 * SetBarHeight adjusts it later.
 */
#include "platform/interface/BStatusBar.h"

#include "platform/interface/StylePainter.h"
#include "platform/interface/ViewPainter.h"

#include <algorithm>
#include <cmath>

BStatusBar::BStatusBar(BRect frame, const char* name, const char* label,
                       const char* trailingLabel)
    : BView(frame, name, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW),
      fLabel(label ? label : ""), fTrailingLabel(trailingLabel ? trailingLabel : ""),
      fBarColor(platform::style::kBar)
{
    SetViewColor(kPanelBackground);
    SetLowColor(kPanelBackground);
}

BStatusBar::~BStatusBar() = default;

namespace {

float text_height(const BFont& font)
{
    font_height h;
    font.GetHeight(&h);
    return std::ceil(h.ascent + h.descent) + 3;
}

} // namespace

void BStatusBar::AttachedToWindow()
{
    // Room for one line of labels above the bar, as high as the font needs.
    BFont font;
    GetFont(&font);
    ResizeTo(Bounds().Width(), text_height(font) + fBarHeight);
}

BRect BStatusBar::BarFrame() const
{
    BRect bounds = Bounds();
    // Measured up from the bottom: with bottom at 31 and a bar height of 16 the bar starts at 15.
    // In a view lower than the bar the top stops at 0, and Draw then leaves the texts out.
    return BRect(0, std::max(0.0f, bounds.bottom - fBarHeight), bounds.right, bounds.bottom);
}

bool BStatusBar::HasTexts() const
{
    return !fLabel.empty() || !fText.empty() || !fTrailingLabel.empty()
        || !fTrailingText.empty();
}

void BStatusBar::Draw(BRect)
{
    platform::ViewPainter painter(*this);
    if (!painter)
        return;
    BRect bar = BarFrame();
    if (HasTexts() && bar.top > 0) {
        BFont font;
        GetFont(&font);
        font_height h;
        font.GetHeight(&h);
        float baseline = bar.top - 2 - std::ceil(h.descent);
        std::string left = fLabel + (fLabel.empty() || fText.empty() ? "" : " ") + fText;
        std::string right
            = fTrailingText + (fTrailingText.empty() || fTrailingLabel.empty() ? "" : " ")
            + fTrailingLabel;
        platform::style::Label(painter.Canvas(), font, left.c_str(), 0, baseline, true, HighColor());
        float width = font.StringWidth(right.c_str());
        // Bounds().right is the last pixel inside, hence the 1: with right at 199 and a width of
        // 50 the text starts at 150.
        platform::style::Label(painter.Canvas(), font, right.c_str(), Bounds().right + 1 - width, baseline,
                               true, HighColor());
    }
    // 30 of 120 fills 0.25; a maximum of zero or less counts as empty instead of being divided by.
    platform::style::StatusBar(painter.Canvas(), bar, fMax > 0 ? fCurrent / fMax : 0, fBarColor);
}

void BStatusBar::SetBarColor(rgb_color color)
{
    fBarColor = color;
    Invalidate();
}

void BStatusBar::SetBarHeight(float height)
{
    if (height < 0)
        return;
    float grow = height - fBarHeight;
    fBarHeight = height;
    // Before the view has a window the stored height is enough, since AttachedToWindow sizes the
    // view from it. Later, going from 16 to 20 adds 4, which keeps the room for labels unchanged.
    if (Window() && grow != 0)
        ResizeBy(0, grow);
    Invalidate();
}

void BStatusBar::SetMaxValue(float max)
{
    fMax = max;
    Invalidate();
}

void BStatusBar::SetText(const char* text)
{
    fText = text ? text : "";
    Invalidate();
}

void BStatusBar::SetTrailingText(const char* text)
{
    fTrailingText = text ? text : "";
    Invalidate();
}

void BStatusBar::Update(float delta, const char* text, const char* trailingText)
{
    SetTo(fCurrent + delta, text, trailingText);
}

void BStatusBar::SetTo(float value, const char* text, const char* trailingText)
{
    // Only the lower end is held: Update(-20) at 10 gives 0, while a value above fMax is kept.
    fCurrent = std::max(0.0f, value);
    // Null keeps the shown text and "" clears it, unlike SetText, where null clears too.
    if (text)
        fText = text;
    if (trailingText)
        fTrailingText = trailingText;
    Invalidate();
}

void BStatusBar::Reset(const char* label, const char* trailingLabel)
{
    fLabel = label ? label : "";
    fTrailingLabel = trailingLabel ? trailingLabel : "";
    fText.clear();
    fTrailingText.clear();
    fCurrent = 0;
    Invalidate();
}
