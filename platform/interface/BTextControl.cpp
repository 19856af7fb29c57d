// A text control is two views: the control itself draws the label left of the divider, and its
// child, the field, draws the sunken frame and the text right of it. The field takes the focus
// and the keys; Tab stops at the field, never at the control. The field reports each change and
// each commit to the control, which sends its modification message and invokes.
#include "platform/interface/BTextControl.h"

#include "platform/app/BMessage.h"
#include "platform/interface/BTextView.h"
#include "platform/interface/StylePainter.h"
#include "platform/interface/TextLayout.h"
#include "platform/interface/ViewPainter.h"

#include <algorithm>
#include <cmath>

namespace {

// Room between the field's frame and its text: the sunken frame takes two pixels on each
// side; two more keep the first letter and the caret off it.
BRect text_rect_in(BRect bounds)
{
    return bounds.InsetByCopy(4, 2);
}

// The gap between the end of the label and the divider.
constexpr float kLabelSpacing = 6;

} // namespace

class BTextControl::Field : public BTextView {
public:
    Field(BTextControl* owner, BRect frame, uint32 flags)
        : BTextView(frame, "_input_", text_rect_in(frame.OffsetToCopy(0, 0)), B_FOLLOW_ALL,
                    B_WILL_DRAW | B_FRAME_EVENTS | flags),
          fOwner(owner)
    {
    }

    void Draw(BRect updateRect) override
    {
        if (platform::ViewPainter painter(*this); painter) {
            platform::style::State state;
            state.enabled = fOwner->IsEnabled();
            state.focused = ShowsFocus();
            platform::style::TextField(painter.Canvas(), Bounds(), state);
        }
        BTextView::Draw(updateRect);
    }

    void FrameResized(float, float) override { SetTextRect(text_rect_in(Bounds())); }

    void KeyUp(const char* bytes, int32 numBytes) override
    {
        BTextView::KeyUp(bytes, numBytes);
        // Keys go to the field, yet whoever watches the control wants to hear them released.
        fOwner->KeyUp(bytes, numBytes);
    }

protected:
    void TextChanged() override { fOwner->FieldChanged(); }
    void Commit() override { fOwner->FieldCommitted(); }
    BView* FocusShownBy() const override { return fOwner; }

private:
    BTextControl* fOwner;
};

BTextControl::BTextControl(BRect frame, const char* name, const char* label, const char* text,
                           BMessage* message, uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags & ~B_NAVIGABLE)
{
    fDivider = label && *label ? std::ceil(StringWidth(label) + kLabelSpacing) : 0;
    fDivider = std::min(fDivider, frame.Width());
    BRect field = Bounds();
    field.left = fDivider;
    fField = new Field(this, field, flags & B_NAVIGABLE);
    fField->SetText(text);
    AddChild(fField);
}

BTextControl::~BTextControl()
{
    delete fModificationMessage;
}

void BTextControl::LayOut()
{
    // The field writes in the control's font: a font set on the control (by whatever route,
    // BView::SetFont included) is taken over here, before either is drawn.
    BFont font;
    GetFont(&font);
    fField->SetFont(&font);
    BRect bounds = Bounds();
    float left = std::clamp(fDivider, 0.0f, bounds.right);
    // One pixel short of the control's bottom: forms often let the next row's frame start on
    // a control's last row, and the field's light bottom edge would show through in pieces.
    fField->MoveTo(left, 0);
    fField->ResizeTo(bounds.right - left, std::max(0.0f, bounds.Height() - 1));
}

void BTextControl::AttachedToWindow()
{
    BControl::AttachedToWindow();
    if (Parent()) {
        SetViewColor(Parent()->ViewColor());
        SetLowColor(Parent()->ViewColor());
    }
    LayOut();
}

void BTextControl::FrameResized(float, float)
{
    LayOut();
}

void BTextControl::Draw(BRect)
{
    LayOut();
    const char* label = Label();
    if (!*label || fDivider <= 0)
        return;
    platform::ViewPainter painter(*this);
    if (!painter)
        return;
    BFont font;
    GetFont(&font);
    BRect room(0, 0, fDivider - 1, Bounds().bottom);
    float width = font.StringWidth(label);
    float x = 0;
    if (fLabelAlign == B_ALIGN_RIGHT)
        x = std::floor(room.right + 1 - kLabelSpacing / 2 - width);
    else if (fLabelAlign == B_ALIGN_CENTER)
        x = std::floor((room.Width() + 1 - width) / 2);
    // Ink that would begin left of the control's edge moves in rather than being cut.
    x = std::max(x, platform::ink_overhang(font, label, -1));
    platform::style::ClippedLabel(painter.Canvas(), room, font, label, x,
                                  platform::style::CenteredBaseline(font, Bounds()),
                                  IsEnabled());
}

void BTextControl::MakeFocus(bool focus)
{
    fField->MakeFocus(focus);
}

void BTextControl::MouseDown(BPoint)
{
    // The label belongs to the field: a click on it puts the keyboard there.
    if (IsEnabled())
        fField->MakeFocus(true);
}

void BTextControl::SetFlags(uint32 flags)
{
    BControl::SetFlags(flags & ~B_NAVIGABLE);
    fField->SetFlags((fField->Flags() & ~B_NAVIGABLE) | (flags & B_NAVIGABLE));
}

void BTextControl::SetText(const char* text)
{
    fField->SetText(text);
}

const char* BTextControl::Text() const
{
    return fField->Text();
}

BTextView* BTextControl::TextView() const
{
    return fField;
}

void BTextControl::SetLabel(const char* label)
{
    BControl::SetLabel(label);
}

void BTextControl::SetEnabled(bool enabled)
{
    if (enabled == IsEnabled())
        return;
    // The focus goes while the field can still commit what was typed into it.
    if (!enabled && fField->IsFocus())
        fField->MakeFocus(false);
    BControl::SetEnabled(enabled);
    fField->MakeEditable(enabled);
}

void BTextControl::SetDivider(float position)
{
    fDivider = std::max(position, 0.0f);
    LayOut();
    Invalidate();
}

void BTextControl::SetAlignment(alignment label, alignment text)
{
    fLabelAlign = label;
    fField->SetAlignment(text);
    Invalidate();
}

void BTextControl::GetAlignment(alignment* label, alignment* text) const
{
    if (label)
        *label = fLabelAlign;
    if (text)
        *text = fField->Alignment();
}

void BTextControl::SetModificationMessage(BMessage* message)
{
    if (message != fModificationMessage)
        delete fModificationMessage;
    fModificationMessage = message;
}

void BTextControl::FieldChanged()
{
    // Sent past the virtual Invoke: that one means the text was committed.
    if (fModificationMessage)
        BControl::Invoke(fModificationMessage);
}

void BTextControl::FieldCommitted()
{
    fField->SetModified(false);
    // Last, since a handler behind Invoke may do anything to this control.
    Invoke();
}
