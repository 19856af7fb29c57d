// BStatusBar: a horizontal bar that fills as progress is reported, with optional labels above
// it on the left (label, then text) and on the right (trailing text, then trailing label).
#pragma once

#include "platform/interface/BView.h"

#include <string>

class BStatusBar : public BView {
public:
    BStatusBar(BRect frame, const char* name, const char* label = nullptr,
               const char* trailingLabel = nullptr);
    ~BStatusBar() override;

    void Draw(BRect updateRect) override;
    void AttachedToWindow() override;

    virtual void SetBarColor(rgb_color color);
    rgb_color BarColor() const { return fBarColor; }
    virtual void SetBarHeight(float height);
    float BarHeight() const { return fBarHeight; }
    virtual void SetMaxValue(float max);
    float MaxValue() const { return fMax; }
    float CurrentValue() const { return fCurrent; }
    virtual void SetText(const char* text);
    virtual void SetTrailingText(const char* text);
    const char* Text() const { return fText.c_str(); }
    const char* TrailingText() const { return fTrailingText.c_str(); }
    const char* Label() const { return fLabel.c_str(); }
    const char* TrailingLabel() const { return fTrailingLabel.c_str(); }

    // Adds `delta` to the current value; the texts replace the shown ones when given.
    virtual void Update(float delta, const char* text = nullptr,
                        const char* trailingText = nullptr);
    // Back to 0, with new labels (none when null) and no texts.
    virtual void Reset(const char* label = nullptr, const char* trailingLabel = nullptr);
    virtual void SetTo(float value, const char* text = nullptr, const char* trailingText = nullptr);

private:
    // The bar's rectangle: the bottom strip of the view, BarHeight() high.
    BRect BarFrame() const;
    bool HasTexts() const;

    std::string fLabel;
    std::string fTrailingLabel;
    std::string fText;
    std::string fTrailingText;
    float fMax = 100;
    float fCurrent = 0;
    float fBarHeight = 16;
    rgb_color fBarColor;
};
