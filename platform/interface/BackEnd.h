// Which display back end windows use: a real X display, or the headless screen of images.
// The program picks the X display when DISPLAY is set, and headless only when asked.
#pragma once

#include <string>

namespace platform {

enum class BackEnd { Automatic, X11, Headless };

// The back end for windows made from now on. Automatic: x11 when DISPLAY is set.
void set_back_end(BackEnd backEnd);
BackEnd back_end();
// Whether windows can be opened with the chosen back end; otherwise the reason in `why`.
bool display_available(std::string* why);

// Whether some window lost its display; the program's end can tell from it.
void note_display_lost();
bool display_was_lost();

} // namespace platform
