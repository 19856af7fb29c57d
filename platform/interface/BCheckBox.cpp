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
    platform::PaintContext* context = BeginPainting();
    if (!context)
        return;
    BFont font;
    GetFont(&font);
    platform::style::State state = PaintState();
    // Pressing shows the state the box will take.
    bool on = state.pressed ? Value() == 0 : Value() != 0;
    platform::style::CheckBox(context->cr, Bounds(), font, Label(), on, state);
    EndPainting(context);
}

void BCheckBox::Clicked()
{
    SetValue(Value() ? 0 : 1);
    Invoke();
}

void BCheckBox::SetValue(int32 value)
{
    BControl::SetValue(value ? 1 : 0);
}
