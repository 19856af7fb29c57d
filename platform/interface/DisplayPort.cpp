#include "platform/interface/DisplayPort.h"

#include <atomic>
#include <cstdlib>

namespace platform {
namespace {

std::atomic<BackEnd> gBackEnd{BackEnd::Automatic};
std::atomic<bool> gDisplayLost{false};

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
