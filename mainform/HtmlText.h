// HtmlText: texts a person typed (the root page's title, the background picture and colour),
// made safe to stand in a page's head.
//
// A typed text is written where the page's own markup is: a "<" in a title would open an
// element, a '"' in an attribute would end it, and a page without a charset shows letters
// outside ASCII as mojibake. These functions write such texts so they stay what was typed.
// They are pure: byte strings in, byte strings out, no file system. Plain printable ASCII
// comes out byte for byte as it went in (the classic pages are pinned byte-exact).
#pragma once

#include "platform/support/BString.h"

#include <string>

// Decodes one UTF-8 character at p (well-formed sequences only, as the WHATWG decoder does) into
// *codePoint and returns the bytes taken. A malformed sequence takes its maximal valid prefix, at
// least one byte, and gives U+FFFD. The byte at p must not be the terminating NUL.
int decode_utf8(const unsigned char* p, uint32* codePoint);

// Appends a code point as page text: the Hungarian letters as the named entities the pages have
// always used (the double-acute letters as &otilde; &utilde; &Otilde; &Utilde;), every other code
// point as a decimal reference (&#128512;).
void append_code_point_html(BString& text, uint32 codePoint);
void append_code_point_html(std::string& text, uint32 codePoint);

// The title as page text: "<" and ">" as &lt; &gt;, letters outside ASCII as above, malformed
// UTF-8 as &#65533;. "&" stays, so a typed entity (&amp;, &eacute;) keeps working; '"' and every
// other ASCII byte stay too.
BString title_html(const char* typed);

// The background picture path as an attribute value: every byte outside printable ASCII, and
// '"', "<", ">", percent-encoded with upper-case hex ("%20", "%C5%91"); the rest as typed, so a
// typed "%20" keeps working.
BString picture_url(const char* typed);

// The text with every byte that `entity_of` names replaced by that entity; the rest as it is.
BString with_entities(const char* text, const char* (*entity_of)(char c));

// A free-text colour as an attribute value: '"', "<", ">" as &quot; &lt; &gt;, the rest as typed.
BString color_attribute(const char* typed);

// Whether the text is a colour a page may name: "#rgb" or "#rrggbb" (hex digits of either case)
// or one of the 147 HTML colour names (any case). Nothing else, not even surrounding blanks.
bool is_html_color(const char* text);
