/*
 * Describes a font by family, style, size and face, and leaves measuring to the text layout
 * functions. The three system fonts are built here once as constants, and the global pointers
 * refer to them. Setters ignore unusable values instead of failing.
 */
#include "platform/interface/BFont.h"

#include "platform/interface/InterfaceDefs.h"
#include "platform/interface/TextLayout.h"

#include <cstring>

namespace {

// Ten pixels: at eleven, the labels of the desktop's compact forms run into the controls
// beside them (their frames leave about 49 pixels for "Oldal címe" or "Source dir").
constexpr float kSystemFontSize = 10;

BFont make_font(const char* family, const char* style, uint16 face)
{
    BFont font;
    font.SetFamilyAndStyle(family, style);
    font.SetSize(kSystemFontSize);
    // Must come after SetFamilyAndStyle(), which sets the face from the style's name and would
    // overwrite this one.
    font.SetFace(face);
    return font;
}

// Condensed, so labels fit the compact layouts of the desktop's forms.
const BFont gPlain = make_font("DejaVu Sans", "Condensed", B_REGULAR_FACE);
const BFont gBold = make_font("DejaVu Sans", "Condensed Bold", B_BOLD_FACE);
const BFont gFixed = make_font("DejaVu Sans Mono", "Book", B_REGULAR_FACE);

} // namespace

const BFont* be_plain_font = &gPlain;
const BFont* be_bold_font = &gBold;
const BFont* be_fixed_font = &gFixed;

BFont::BFont()
    : fFamily("DejaVu Sans"), fStyle("Condensed"), fSize(kSystemFontSize), fFace(B_REGULAR_FACE)
{
}

// A null font gives the default one.
BFont::BFont(const BFont* font) : BFont()
{
    if (font)
        *this = *font;
}

status_t BFont::SetFamilyAndStyle(const char* family, const char* style)
{
    if (family && *family)
        fFamily = family;
    if (style && *style) {
        fStyle = style;
        // Replaces the whole face, so italic or underscore bits set earlier are lost: "Condensed
        // Bold" leaves just B_BOLD_FACE.
        fFace = strstr(style, "Bold") ? B_BOLD_FACE : B_REGULAR_FACE;
    }
    return B_OK;
}

void BFont::SetSize(float size)
{
    // Zero and negative sizes leave the old size in place.
    if (size > 0)
        fSize = size;
}

void BFont::SetFace(uint16 face)
{
    fFace = face;
}

float BFont::StringWidth(const char* text) const
{
    return platform::measure_text(*this, text, -1).width;
}

float BFont::StringWidth(const char* text, int32 length) const
{
    return platform::measure_text(*this, text, length).width;
}

void BFont::GetHeight(font_height* height) const
{
    if (height)
        *height = platform::font_metrics(*this);
}

void BFont::CopyAttributes(const BFont& font, uint32 mask)
{
    // Unlike SetFamilyAndStyle(), this does not derive the face; copying a bold style without
    // B_FONT_FACE in the mask keeps the old face.
    if (mask & B_FONT_FAMILY_AND_STYLE) {
        fFamily = font.fFamily;
        fStyle = font.fStyle;
    }
    if (mask & B_FONT_SIZE)
        fSize = font.fSize;
    if (mask & B_FONT_FACE)
        fFace = font.fFace;
}

bool BFont::operator==(const BFont& o) const
{
    return fFamily == o.fFamily && fStyle == o.fStyle && fSize == o.fSize && fFace == o.fFace;
}
