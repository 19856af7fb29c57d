/*
 * Keeps a value of 0 or 1, flips it on a click and draws the matching mark.
 */
#include "platform/interface/BCheckBox.h"

#include "platform/interface/StylePainter.h"

BCheckBox::BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
                     uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags)
{
}

BCheckBox::~BCheckBox() = default;

void BCheckBox::Draw(BRect)
{
    // Pressing shows the state the box will take.
    DrawMark(Mark::Check, IsTracking() && PaintState().pressed ? Value() == 0 : Value() != 0);
}

void BCheckBox::Clicked()
{
    // The value changes before Invoke(), which puts the current value into the message it sends.
    SetValue(Value() ? 0 : 1);
    Invoke();
}

void BCheckBox::SetValue(int32 value)
{
    BControl::SetValue(value ? 1 : 0);
}
