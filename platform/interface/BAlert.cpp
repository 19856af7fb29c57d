// The alert lays itself out from its text and buttons: an icon on the left, the text lines
// beside it, the buttons in a row at the bottom right with the last one the default. The width
// is settled first (at most kMaxWidth, and the screen's), then the text is broken to fit it and
// the height follows from the lines.
#include "platform/interface/BAlert.h"

#include "platform/app/BMessage.h"
#include "platform/interface/BButton.h"
#include "platform/interface/BInvoker.h"
#include "platform/interface/DisplayPort.h"
#include "platform/interface/StylePainter.h"
#include "platform/interface/ViewPainter.h"
#include "platform/interface/ViewHost.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace {

constexpr uint32 kButtonPressed = '_ALB';
constexpr float kPadding = 12;
constexpr float kIconSize = 32;
// A long path once made an alert wider than the screen, its button out of reach.
constexpr float kMaxWidth = 420;
constexpr float kMinWidth = 260;
// Room left around an alert on a screen narrower than kMaxWidth.
constexpr float kScreenMargin = 8;
// However narrow the screen, a line holds a few characters.
constexpr float kMinTextWidth = 40;

std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            return lines;
        start = end + 1;
    }
}

// Where each UTF-8 character of `text` from `from` on starts, and the text's end.
std::vector<size_t> character_ends(const std::string& text, size_t from)
{
    std::vector<size_t> ends;
    for (size_t i = from + 1; i < text.size(); i++) {
        if ((uint8(text[i]) & 0xc0) != 0x80)
            ends.push_back(i);
    }
    ends.push_back(text.size());
    return ends;
}

// Breaks one line of the text (no line ends in it) into `lines`.
void wrap_paragraph(const BFont& font, const std::string& text, float width,
                    std::vector<std::string>& lines)
{
    auto fits = [&](size_t from, size_t to) {
        return font.StringWidth(text.c_str() + from, int32(to - from)) <= width;
    };
    size_t from = 0;
    do {
        if (fits(from, text.size())) {
            lines.push_back(text.substr(from));
            return;
        }
        // The most whole characters that fit, found by halving (widths grow with the text);
        // one at least, so that every line takes something.
        std::vector<size_t> ends = character_ends(text, from);
        size_t low = 0, high = ends.size() - 1;
        while (low < high) {
            size_t middle = (low + high + 1) / 2;
            if (fits(from, ends[middle]))
                low = middle;
            else
                high = middle - 1;
        }
        size_t fit = ends[low];
        // The last blank up to the first character that no longer fits is the break. A word
        // alone too wide for a line (a path) breaks where the line is full, or after its last
        // slash there when that keeps most of the line.
        size_t blank = text.rfind(' ', fit);
        size_t cut = fit, next = fit;
        if (blank != std::string::npos && blank > from) {
            cut = blank;
            next = blank + 1;
        } else if (size_t slash = text.rfind('/', fit - 1);
                   slash != std::string::npos && slash > from && slash + 1 < fit
                   && font.StringWidth(text.c_str() + from, int32(slash + 1 - from))
                       >= width * 0.6f) {
            cut = next = slash + 1;
        }
        size_t end = cut;
        while (end > from && text[end - 1] == ' ')
            end--;
        lines.push_back(text.substr(from, end - from));
        from = next;
        while (from < text.size() && text[from] == ' ')
            from++;
    } while (from < text.size());
}

class AlertView : public BView {
public:
    AlertView(BRect frame, std::vector<std::string> lines, alert_type type)
        : BView(frame, "alert", B_FOLLOW_ALL_SIDES, B_WILL_DRAW), fLines(std::move(lines)),
          fType(type)
    {
        SetViewColor(kPanelBackground);
    }

    void Draw(BRect) override
    {
        platform::ViewPainter painter(*this);
        if (!painter)
            return;
        BFont font;
        GetFont(&font);
        float x = kPadding;
        if (fType != B_EMPTY_ALERT) {
            rgb_color color = fType == B_STOP_ALERT ? rgb_color{200, 40, 40, 255}
                : fType == B_WARNING_ALERT          ? rgb_color{230, 160, 20, 255}
                                                    : rgb_color{40, 110, 200, 255};
            const char* mark = fType == B_INFO_ALERT || fType == B_IDEA_ALERT ? "i" : "!";
            platform::style::AlertIcon(painter.Canvas(),
                                       BRect(kPadding, kPadding, kPadding + kIconSize - 1,
                                             kPadding + kIconSize - 1),
                                       color, mark);
            x += kIconSize + kPadding;
        }
        platform::style::TextLines(painter.Canvas(), font, fLines, x, kPadding);
    }

private:
    std::vector<std::string> fLines;
    alert_type fType;
};

} // namespace

std::vector<std::string> platform::wrap_text(const BFont& font, const std::string& text,
                                             float width)
{
    std::vector<std::string> lines;
    for (const std::string& paragraph : split_lines(text)) {
        if (paragraph.empty())
            lines.push_back(paragraph);
        else
            wrap_paragraph(font, paragraph, width, lines);
    }
    return lines;
}

std::vector<std::string> platform::alert_lines(const BAlert* alert)
{
    return alert ? alert->fLines : std::vector<std::string>();
}

struct BAlert::Waiter {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    int32 which = -1;
};

BAlert::BAlert(const char* title, const char* text, const char* button0, const char* button1,
               const char* button2, button_width width, alert_type type)
    : BWindow(BRect(100, 100, 400, 200), title ? title : "", B_MODAL_WINDOW_LOOK,
              B_MODAL_APP_WINDOW_FEEL, B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE),
      fText(text ? text : ""), fType(type)
{
    const BFont& font = *be_plain_font;
    font_height h;
    font.GetHeight(&h);
    float maxWidth = kMaxWidth;
    BRect screen = platform::screen_frame();
    if (screen.IsValid())
        maxWidth = std::min(maxWidth, screen.Width() + 1 - 2 * kScreenMargin);
    float textLeft = kPadding + (type != B_EMPTY_ALERT ? kIconSize + kPadding : 0);
    fLines = platform::wrap_text(font, fText,
                                 std::max(kMinTextWidth, maxWidth - textLeft - kPadding));
    const std::vector<std::string>& lines = fLines;
    float textWidth = 0;
    for (const std::string& line : lines)
        textWidth = std::max(textWidth, font.StringWidth(line.c_str()));
    float lineHeight = std::ceil(h.ascent + h.descent + 2);
    float textHeight = std::max(lineHeight * float(lines.size()),
                                type != B_EMPTY_ALERT ? kIconSize : 0.0f);

    std::vector<const char*> labels;
    for (const char* label : {button0, button1, button2}) {
        if (label)
            labels.push_back(label);
    }
    if (labels.empty())
        labels.push_back("OK");
    std::vector<float> widths;
    float widest = 0;
    for (const char* label : labels) {
        float w = std::max(75.0f, std::ceil(font.StringWidth(label)) + 24);
        widths.push_back(w);
        widest = std::max(widest, w);
    }
    if (width == B_WIDTH_FROM_WIDEST)
        std::fill(widths.begin(), widths.end(), widest);
    float buttonsWidth = 0;
    for (float w : widths)
        buttonsWidth += w + 8;

    float contentWidth = std::ceil(std::max({textLeft + textWidth + kPadding,
                                             buttonsWidth + kPadding * 2 - 8,
                                             std::min(kMinWidth, maxWidth)}));
    float buttonHeight = 25;
    float contentHeight = std::ceil(kPadding + textHeight + kPadding + buttonHeight + kPadding);
    ResizeTo(contentWidth - 1, contentHeight - 1);

    AlertView* view = new AlertView(Bounds(), lines, type);
    AddChild(view);
    float x = contentWidth - kPadding;
    float top = contentHeight - kPadding - buttonHeight;
    fButtons.resize(labels.size());
    for (size_t i = labels.size(); i-- > 0;) {
        x -= widths[i];
        BMessage* message = new BMessage(kButtonPressed);
        message->AddInt32("which", int32(i));
        auto* button = new BButton(BRect(x, top, x + widths[i] - 1, top + buttonHeight - 1),
                                   "button", labels[i], message);
        view->AddChild(button);
        fButtons[i] = button;
        x -= 8;
    }
    fButtons.back()->MakeDefault(true);
}

BAlert::~BAlert()
{
    delete fInvoker;
    // Someone still waiting learns that no button was pressed.
    if (fWaiter) {
        std::lock_guard<std::mutex> lock(fWaiter->lock);
        fWaiter->finished = true;
        fWaiter->done.notify_all();
    }
}

BButton* BAlert::ButtonAt(int32 index) const
{
    if (index < 0 || size_t(index) >= fButtons.size())
        return nullptr;
    return fButtons[size_t(index)];
}

void BAlert::PlaceForShowing()
{
    // Show centres a modal window over the window it is for; one for no window goes to the
    // middle of the screen.
    BWindow* caller = platform::window_of_this_thread();
    if (!platform::dialog_parent(this) && caller && caller != this) {
        SetFeel(B_MODAL_SUBSET_WINDOW_FEEL);
        AddToSubset(caller);
    }
    if (!platform::dialog_parent(this))
        CenterOnScreen();
}

int32 BAlert::Go()
{
    std::shared_ptr<Waiter> waiter = std::make_shared<Waiter>();
    fWaiter = waiter;
    BWindow* caller = platform::window_of_this_thread();
    PlaceForShowing();
    Show();
    std::unique_lock<std::mutex> lock(waiter->lock);
    while (!waiter->finished) {
        if (!caller) {
            waiter->done.wait(lock);
            continue;
        }
        // The caller's window goes on painting while it waits.
        waiter->done.wait_for(lock, std::chrono::milliseconds(50));
        lock.unlock();
        caller->UpdateIfNeeded();
        lock.lock();
    }
    return waiter->which;
}

status_t BAlert::Go(BInvoker* invoker)
{
    fInvoker = invoker;
    PlaceForShowing();
    Show();
    return B_OK;
}

void BAlert::Pressed(int32 index)
{
    if (fInvoker && fInvoker->Message()) {
        BMessage copy(*fInvoker->Message());
        copy.AddInt32("which", index);
        fInvoker->Invoke(&copy);
    }
    if (fWaiter) {
        std::lock_guard<std::mutex> lock(fWaiter->lock);
        fWaiter->which = index;
        fWaiter->finished = true;
        fWaiter->done.notify_all();
        fWaiter.reset();
    }
    Quit();
}

void BAlert::MessageReceived(BMessage* message)
{
    if (message->what != kButtonPressed) {
        BWindow::MessageReceived(message);
        return;
    }
    int32 which = -1;
    message->FindInt32("which", &which);
    Pressed(which);
}

bool BAlert::QuitRequested()
{
    // Closing the alert from the window manager counts as its last button.
    Pressed(int32(fButtons.size()) - 1);
    return false;
}
