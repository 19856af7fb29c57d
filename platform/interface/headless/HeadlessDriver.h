// The headless back end's driver: what a person at the screen would do, for tests and scripts.
//
// Windows of the headless back end are drawn into images. The driver finds a window's image by
// its BWindow, injects input the way a display would deliver it, waits until the window has
// handled everything and painted (Settle), reads pixels and writes PNG screenshots. Choose the
// back end with platform::set_back_end(platform::BackEnd::Headless) before showing windows.
//
// The driver sees what a person sees: the screen's pixels. At a scale of 1 (the default) they
// are the window's own coordinates; a window made at scale 2 (set_display_scale, or
// MURVATEK_SCALE / GDK_SCALE) has an image twice the size each way, and a click at (2x, 2y)
// reaches the window at (x, y).
#pragma once

#include "platform/interface/GraphicsDefs.h"
#include "platform/support/BRect.h"

#include <string>
#include <vector>

class BWindow;

namespace platform::headless {

constexpr bigtime_t kSettleTimeout = 10000000;

// Waits until the window is on the (headless) screen; false when it does not come in time.
bool WaitForWindow(BWindow* window, bigtime_t timeout = kSettleTimeout);
// Waits until every event injected so far is handled, the window's queue is empty and nothing
// is left to paint. False on timeout (a handler still running, say).
bool Settle(BWindow* window, bigtime_t timeout = kSettleTimeout);

// Waits until the window has taken every event injected so far from its queue, though it may
// still be busy with them (a handler that runs on, taking input as it goes). False on timeout.
bool Taken(BWindow* window, bigtime_t timeout = kSettleTimeout);

// Screen pixels per window pixel of the window's image (1 for a window not on the screen).
int Scale(BWindow* window);

// Input, in the screen pixels of the window's content. Each call returns at once; Settle to
// wait.
void MouseDown(BWindow* window, BPoint where, int32 buttons = 1, int32 clicks = 1,
               uint32 modifiers = 0);
void MouseUp(BWindow* window, BPoint where, uint32 modifiers = 0);
void MouseMove(BWindow* window, BPoint where, int32 buttons = 0);
void MouseExit(BWindow* window);
void Click(BWindow* window, BPoint where, int32 clicks = 1, uint32 modifiers = 0);
// The wheel turned over `where`: `dy` steps down (negative: up), `dx` to the right.
void Wheel(BWindow* window, BPoint where, float dy, float dx = 0);
// A person drags the window's edge until its content is `width` x `height` screen pixels, as a
// window manager would: within the window's size limits, and not at all for a window that is
// not resizable. The window hears of it as of any size the screen gives.
void Resize(BWindow* window, int32 width, int32 height);
// The least and greatest content sizes the window asked of the screen, in screen pixels (0: no
// greatest).
void SizeLimits(BWindow* window, int32* minWidth, int32* minHeight, int32* maxWidth,
                int32* maxHeight);
// One key: its bytes (a letter in UTF-8, or one of the key bytes B_ENTER, B_TAB ...).
void KeyDown(BWindow* window, const char* bytes, uint32 modifiers = 0);
void KeyUp(BWindow* window, const char* bytes, uint32 modifiers = 0);
void Key(BWindow* window, const char* bytes, uint32 modifiers = 0);
// Types text, one whole UTF-8 character per key.
void Type(BWindow* window, const char* text);
// The window manager's close button.
void RequestClose(BWindow* window);
// The window gets (true) or loses the keyboard, as a display tells it; a shown window has it.
void SetActive(BWindow* window, bool active);

// Files dragged from another program, as a text/uri-list ("file:///home/u/Music\r\n"), over
// the window at `where` or dropped there. Each waits for the window's answer: whether it would
// take (DragOver) or took (Drop) them; false too when no answer comes in time.
bool DragOver(BWindow* window, BPoint where, const std::string& uriList,
              bigtime_t timeout = kSettleTimeout);
bool Drop(BWindow* window, BPoint where, const std::string& uriList,
          bigtime_t timeout = kSettleTimeout);

// The windows on the headless screen, in no particular order.
std::vector<BWindow*> Windows();

// What the screen shows.
bool IsShown(BWindow* window);
bool IsMinimized(BWindow* window);
std::string ScreenTitle(BWindow* window);
// Where the window's content is, in screen pixels (its frame times its scale).
BRect ScreenFrame(BWindow* window);
// The window the screen was told this one is a dialog for (null for none), and whether the
// screen was asked to keep it modal. While a modal window is up, input injected into the
// windows it is modal for is dropped by those windows, as a display's would be.
BWindow* TransientFor(BWindow* window);
bool IsModal(BWindow* window);
// The headless screen's size in the windows' units (1024 x 768 until changed, at any scale);
// windows are placed within it.
void SetScreenSize(int32 width, int32 height);
rgb_color Pixel(BWindow* window, int32 x, int32 y);
status_t WriteScreenshot(BWindow* window, const char* path);

// The headless clipboard, shared by every headless window.
std::string Clipboard();
void SetClipboard(const std::string& text);
// The headless primary selection (what a middle click pastes), shared likewise.
std::string Primary();
void SetPrimary(const std::string& text);

} // namespace platform::headless
