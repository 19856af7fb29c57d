// BStringView: one line of text that cannot be edited, and is never a focus stop.
#pragma once

#include "platform/interface/BView.h"

#include <string>

class BStringView : public BView {
public:
    BStringView(BRect frame, const char* name, const char* text,
                uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW);
    ~BStringView() override;

    void Draw(BRect updateRect) override;
    void AttachedToWindow() override;

    void SetText(const char* text);
    const char* Text() const { return fText.c_str(); }
    void SetAlignment(alignment flag);
    alignment Alignment() const { return fAlign; }

protected:
    // A line of text takes no input: Tab passes it by, whatever its flags say.
    bool NavigableNow() const override { return false; }

private:
    std::string fText;
    alignment fAlign = B_ALIGN_LEFT;
};
