// BTextControl: a label left of its divider and a one-line text field right of it.
//
// The field is an inner BTextView (TextView()), which takes the focus and the keys. The control
// commits — invokes — when Enter is pressed in the field and when the field loses the focus
// after a change.
#pragma once

#include "platform/interface/BControl.h"

class BTextView;

class BTextControl : public BControl {
public:
    BTextControl(BRect frame, const char* name, const char* label, const char* text,
                 BMessage* message, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
                 uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BTextControl() override;

    void Draw(BRect updateRect) override;
    void AttachedToWindow() override;
    void MakeFocus(bool focus = true) override;
    void MouseDown(BPoint where) override;
    void FrameResized(float newWidth, float newHeight) override;
    void SetFlags(uint32 flags) override;

    virtual void SetText(const char* text);
    const char* Text() const;
    BTextView* TextView() const;
    void SetLabel(const char* label) override;
    void SetEnabled(bool enabled) override;
    virtual void SetDivider(float position);
    float Divider() const { return fDivider; }
    virtual void SetAlignment(alignment label, alignment text);
    void GetAlignment(alignment* label, alignment* text) const;
    virtual void SetModificationMessage(BMessage* message);
    BMessage* ModificationMessage() const { return fModificationMessage; }

protected:
    bool NavigableNow() const override { return false; }

private:
    void LayOut();
    void FieldChanged();
    void FieldCommitted();

    class Field;
    Field* fField;
    float fDivider;
    alignment fLabelAlign = B_ALIGN_LEFT;
    BMessage* fModificationMessage = nullptr;
};
