// TerminalText: names from the file system as a terminal may show them.
//
// A file name is any string of bytes but NUL and "/": a folder named "ESC ] 0 ; … BEL" sets the
// terminal's title, "ESC [ 2 J" clears the screen, a newline splits a log line in two. Every name
// that a message or the progress line shows goes through terminal_text first.
#pragma once

#include <string>
#include <string_view>

// The bytes with everything a terminal could act on written as a "\xHH" escape (lower-case
// hex, as "\x1b"): the C0 controls 0x00-0x1F and DEL 0x7F; the C1 controls U+0080-U+009F (both
// bytes of their UTF-8 form, "\xc2\x9b"); and every byte that is not part of well-formed UTF-8
// (a lone 0x9B is the eight-bit form of "ESC [" to a terminal that reads C1 controls as bytes,
// and a terminal shows other stray bytes as the same replacement mark, hiding which they were).
// A backslash is written "\\", so "\x1b" in the output always means the byte and never a name
// that holds those four characters. Well-formed UTF-8 letters and printable ASCII stay as they
// are.
std::string terminal_text(std::string_view bytes);
