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

// The whole number of screen pixels each of a window's pixels covers on a dense screen. Views,
// frames and input keep their own coordinates; only the pixels grow, so a window looks the same,
// twice (or three times) the size, with sharp text.
//
// The scale for windows made from now on: `scale` >= 1 fixes it; 0 takes it from the
// environment again (the default).
void set_display_scale(int scale);
// The scale a screen gets: the fixed one if set, else choose_display_scale over the environment
// (MURVATEK_SCALE, GDK_SCALE) and `xftDpi`, the display's Xft.dpi resource (null: none, as for
// the headless screen).
int display_scale(const char* xftDpi);
// The choice itself: MURVATEK_SCALE first, then GDK_SCALE (whole numbers 1 to 8), then Xft.dpi
// (96 dots an inch per step, to the nearest step, so 144 is 2 and 240 is 3); a value that is
// none of these is passed over, and with none left the scale is 1.
int choose_display_scale(const char* murvatekScale, const char* gdkScale, const char* xftDpi);

} // namespace platform
