// BCheckBox: a box that is on or off; a click (released inside) or Space flips it and invokes.
#pragma once

#include "platform/interface/BControl.h"

class BCheckBox : public BControl {
public:
    BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
              uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
              uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BCheckBox() override;

    void Draw(BRect updateRect) override;

protected:
    void Clicked() override;

public:
    void SetValue(int32 value) override;
};
