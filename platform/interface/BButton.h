// BButton: a push button. It invokes when clicked (released inside), or with Space or Enter
// while it has the focus; the window's default button also takes Enter from elsewhere, and is
// drawn with a heavier frame.
#pragma once

#include "platform/interface/BControl.h"

class BButton : public BControl {
public:
    BButton(BRect frame, const char* name, const char* label, BMessage* message,
            uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
            uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BButton() override;

    void Draw(BRect updateRect) override;

protected:
    void Clicked() override;

public:
    void AttachedToWindow() override;
    void DetachedFromWindow() override;

    virtual void MakeDefault(bool flag);
    bool IsDefault() const { return fIsDefault; }

private:
    friend class BWindow;
    bool fIsDefault = false;
};
