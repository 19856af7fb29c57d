// Utf8Text: bytes from the file system or an archive as the UTF-8 text of a modern page.
//
// Names and texts on disk are bytes: mostly UTF-8, sometimes malformed, sometimes from a DOS
// archive in code page 437. A modern page declares UTF-8, so what it carries must be
// well-formed UTF-8 with no character the HTML parser treats as an error; these functions
// make it so. They are pure: bytes in, bytes out.
#pragma once

#include <string>
#include <string_view>

// What becomes of control characters (C0, DEL, C1) and of noncharacters.
enum class TControls {
    Pictures, // a name: C0 and DEL as their control pictures (U+2400 ...), the rest as U+FFFD
    Dropped,  // a text: left out, except tab, line feed and carriage return
};

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing past
// U+10FFFF).
bool is_utf8(std::string_view bytes);

// The bytes read as code page 437 (the DOS code page), as UTF-8. Bytes below 0x80 stay as
// they are.
std::string cp437_to_utf8(std::string_view bytes);

// Well-formed UTF-8 without controls: each malformed sequence as one U+FFFD, controls as
// `controls` says.
std::string utf8_cleaned(std::string_view bytes, TControls controls);

// As utf8_cleaned, with "&", "<", ">" and '"' as entities: page text, or an attribute value.
std::string utf8_html(std::string_view bytes, TControls controls);
