/*
 * A click goes through SetValue, which stores 0 or 1 and then clears the siblings, so the group's
 * state lives only in the buttons' own values.
 */
#include "platform/interface/BRadioButton.h"

#include "platform/interface/StylePainter.h"

BRadioButton::BRadioButton(BRect frame, const char* name, const char* label, BMessage* message,
                           uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags)
{
}

BRadioButton::~BRadioButton() = default;

void BRadioButton::Draw(BRect)
{
    DrawMark(Mark::Radio, Value() != 0 || PaintState().pressed);
}

void BRadioButton::Clicked()
{
    SetValue(1);
    Invoke();
}

void BRadioButton::SetValue(int32 value)
{
    BControl::SetValue(value ? 1 : 0);
    if (!value || !Parent())
        return;
    for (int32 i = 0; i < Parent()->CountChildren(); i++) {
        auto* sibling = dynamic_cast<BRadioButton*>(Parent()->ChildAt(i));
        // A sibling set to 0 returns before this loop, so the calls do not bounce back.
        if (sibling && sibling != this && sibling->Value())
            sibling->SetValue(0);
    }
}
