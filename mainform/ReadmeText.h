// ReadmeText: a folder's README as the part of a modern page above its table.
//
// A pure function of the README's bytes. README.md is CommonMark, rendered by cmark with raw
// HTML left out and links that could run code dropped (cmark's safe mode), so a README cannot
// put markup or script into the page; a plain README is shown as preformatted text.
#pragma once

#include <string>
#include <string_view>

// The README as page markup.
//
// Markdown headings are one level lower than written (the page's own heading is the only
// <h1>); pictures show their description instead (a page loads nothing from outside itself,
// and a picture beside the README would not be found from the target folder); a relative link
// is made to start at `folder`, the README's folder as a link from the page ("../src/docs",
// or an absolute path), so it reaches the file beside the README; malformed UTF-8 shows as
// U+FFFD. A plain text is decoded as descriptions are (UTF-8, else code page 437) and escaped
// inside <pre>.
std::string readme_html(std::string_view bytes, bool markdown, std::string_view folder);
