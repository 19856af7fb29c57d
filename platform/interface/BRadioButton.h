// BRadioButton: one of a group (the radio buttons with the same parent), exactly one of which
// is on. Choosing one, by a click or Space, turns the others off and invokes it.
#pragma once

#include "platform/interface/BControl.h"

class BRadioButton : public BControl {
public:
    BRadioButton(BRect frame, const char* name, const char* label, BMessage* message,
                 uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
                 uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BRadioButton() override;

    void Draw(BRect updateRect) override;

protected:
    void Clicked() override;

public:
    // Turning one on turns its siblings off.
    void SetValue(int32 value) override;
};
