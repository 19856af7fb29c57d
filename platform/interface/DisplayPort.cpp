/*
 * Settles which back end a new window's port comes from and how many screen pixels its pixels
 * cover. The settings are process-wide atomics, read afresh at each call, so a change affects
 * later calls and leaves ports already made alone. Opening a port first resolves Automatic against
 * DISPLAY, then hands over to the X11 or headless maker. The scale comes from the fixed value, or
 * else from the first usable text setting.
 */
#include "platform/interface/DisplayPort.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace platform {
namespace {

std::atomic<BackEnd> gBackEnd{BackEnd::Automatic};
std::atomic<bool> gDisplayLost{false};
std::atomic<int> gScale{0};

// A scale beyond this would make even a small window larger than any screen.
constexpr int kLargestScale = 8;

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Whether `text` is nothing but a number (spaces around it allowed), and the number.
bool whole_text_number(const char* text, double* number, bool integer)
{
    if (!text)
        return false;
    while (is_space(*text))
        text++;
    if (!*text)
        return false;
    char* end = nullptr;
    // strtol and strtod set errno on overflow but never clear it, so an old error would reject a
    // good number.
    errno = 0;
    double value = integer ? double(strtol(text, &end, 10)) : strtod(text, &end);
    if (errno != 0 || end == text || !std::isfinite(value))
        return false;
    while (is_space(*end))
        end++;
    // Anything left over fails the whole text: as an integer, "1.5" stops at the point and is
    // refused, not cut to 1.
    if (*end)
        return false;
    *number = value;
    return true;
}

// Returns 0 for missing, malformed or out-of-range text, which tells the caller to try the next
// source.
int scale_number(const char* text)
{
    double value = 0;
    if (!whole_text_number(text, &value, true) || value < 1 || value > kLargestScale)
        return 0;
    return int(value);
}

int dpi_scale(const char* text)
{
    constexpr double kDotsPerStep = 96;
    double dpi = 0;
    if (!whole_text_number(text, &dpi, false) || dpi <= 0)
        return 0;
    // Rounds halves up: 120 gives floor(1.75) = 1, 144 gives floor(2.0) = 2. Clamping before the
    // cast lifts tiny values to 1 and keeps huge ones within int.
    double steps = std::floor(dpi / kDotsPerStep + 0.5);
    return int(std::clamp(steps, 1.0, double(kLargestScale)));
}

BackEnd resolved()
{
    BackEnd chosen = gBackEnd.load();
    if (chosen != BackEnd::Automatic)
        return chosen;
    const char* display = getenv("DISPLAY");
    return display && *display ? BackEnd::X11 : BackEnd::Headless;
}

} // namespace

void set_back_end(BackEnd backEnd)
{
    gBackEnd = backEnd;
}

BackEnd back_end()
{
    return gBackEnd.load();
}

void note_display_lost()
{
    gDisplayLost = true;
}

bool display_was_lost()
{
    return gDisplayLost.load();
}

void set_display_scale(int scale)
{
    // A negative scale becomes 0, which means the environment decides again.
    gScale = std::clamp(scale, 0, kLargestScale);
}

int display_scale(const char* xftDpi)
{
    int fixed = gScale.load();
    if (fixed > 0)
        return fixed;
    return choose_display_scale(getenv("MURVATEK_SCALE"), getenv("GDK_SCALE"), xftDpi);
}

int choose_display_scale(const char* murvatekScale, const char* gdkScale, const char* xftDpi)
{
    // The order of the list is the precedence; the first non-zero result wins.
    for (int scale : {scale_number(murvatekScale), scale_number(gdkScale), dpi_scale(xftDpi)}) {
        if (scale > 0)
            return scale;
    }
    return 1;
}

bool display_available(std::string* why)
{
    if (gBackEnd.load() == BackEnd::Headless)
        return true;
    const char* display = getenv("DISPLAY");
    if (!display || !*display) {
        if (why)
            *why = "no display: DISPLAY is not set";
        return false;
    }
    return x11_display_reachable(why);
}

std::unique_ptr<DisplayPort> open_display_port(const WindowSpec& spec, std::string* error)
{
    // Automatic without a display means a window nobody sees; only an explicit choice of the
    // headless back end gives one, so a missing display is never silently "shown".
    BackEnd chosen = resolved();
    if (chosen == BackEnd::Headless && gBackEnd.load() == BackEnd::Headless)
        return make_headless_port(spec);
    if (chosen == BackEnd::Headless) {
        if (error)
            *error = "no display: DISPLAY is not set";
        return nullptr;
    }
    return make_x11_port(spec, error);
}

} // namespace platform
