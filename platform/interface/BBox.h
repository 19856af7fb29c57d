// BBox: a frame around a group of views, with an optional label in its top edge. A box is not
// a control: it cannot be disabled and it always takes the mouse.
#pragma once

#include "platform/interface/BView.h"

#include <string>

class BBox : public BView {
public:
    BBox(BRect frame, const char* name = nullptr, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
         uint32 flags = B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP,
         border_style border = B_FANCY_BORDER);
    ~BBox() override;

    void Draw(BRect updateRect) override;
    void AttachedToWindow() override;

    virtual void SetBorder(border_style border);
    border_style Border() const { return fBorder; }
    virtual void SetLabel(const char* label);
    const char* Label() const { return fLabel.empty() ? nullptr : fLabel.c_str(); }

private:
    border_style fBorder;
    std::string fLabel;
};
