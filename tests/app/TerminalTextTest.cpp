// Names as the terminal is shown them: what could act on it is escaped, letters stay.
#include "app/TerminalText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TerminalText, ControlsAndStrayBytesAreEscapedAndLettersStay)
{
    const std::pair<std::string, std::string> cases[] = {
        {"/home/anna/Music/Old Songs", "/home/anna/Music/Old Songs"},
        {"", ""},
        {"\x1b]0;PWNED\x07\x1b[2J", "\\x1b]0;PWNED\\x07\\x1b[2J"},
        {"two\nlines", "two\\x0alines"},
        {"tab\tcr\r", "tab\\x09cr\\x0d"},
        {"del\x7f", "del\\x7f"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        // C1 controls in their UTF-8 form: U+009B is CSI, U+0085 the next-line control.
        {"csi\xc2\x9b"
         "2J",
         "csi\\xc2\\x9b2J"},
        {"nel\xc2\x85", "nel\\xc2\\x85"},
        // The same controls as lone bytes, and other bytes outside UTF-8.
        {"\x9b"
         "2J",
         "\\x9b2J"},
        {"latin2 \xf5r", "latin2 \\xf5r"},
        {"cut\xe2\x82", "cut\\xe2\\x82"},
        {"\xc0\xaf", "\\xc0\\xaf"},
        // A backslash is doubled, so an escape in the output always stands for a byte.
        {"a\\x1b", "a\\\\x1b"},
        // Letters and signs outside ASCII stay, the replacement mark among them when it is real.
        {"Szép ŐSZ mañana 日本 😀", "Szép ŐSZ mañana 日本 😀"},
        {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},
        {"mark \xef\xbf\xbd", "mark \xef\xbf\xbd"},
    };
    for (const auto& [bytes, shown] : cases)
        EXPECT_EQ(terminal_text(bytes), shown) << shown;
}

} // namespace
