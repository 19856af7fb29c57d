// BFont: a font by family, style and size in pixels, measured and drawn through pango.
//
// The system fonts are DejaVu Sans Condensed (fontconfig finds a stand-in when it is missing):
// plain and bold at 10 pixels.
#pragma once

#include "platform/support/SupportDefs.h"

#include <string>

struct font_height {
    float ascent;
    float descent;
    float leading;
};

enum : uint16 {
    B_ITALIC_FACE = 0x0001,
    B_UNDERSCORE_FACE = 0x0002,
    B_BOLD_FACE = 0x0020,
    B_REGULAR_FACE = 0x0040,
};

class BFont {
public:
    BFont();
    BFont(const BFont* font);
    BFont(const BFont& font) = default;
    BFont& operator=(const BFont& font) = default;

    status_t SetFamilyAndStyle(const char* family, const char* style);
    const char* Family() const { return fFamily.c_str(); }
    const char* Style() const { return fStyle.c_str(); }
    void SetSize(float size);
    float Size() const { return fSize; }
    void SetFace(uint16 face);
    uint16 Face() const { return fFace; }

    float StringWidth(const char* text) const;
    float StringWidth(const char* text, int32 length) const;
    void GetHeight(font_height* height) const;

    // Copies the attributes `mask` names (B_FONT_ALL: all of them) from `font`.
    void CopyAttributes(const BFont& font, uint32 mask);

    bool operator==(const BFont& o) const;
    bool operator!=(const BFont& o) const { return !(*this == o); }

private:
    std::string fFamily;
    std::string fStyle;
    float fSize;
    uint16 fFace;
};

extern const BFont* be_plain_font;
extern const BFont* be_bold_font;
extern const BFont* be_fixed_font;
