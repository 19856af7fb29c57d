// Window refresh costs, on the headless screen: a refresh when nothing changed (what a run pays
// after every entry), a full redraw of a 486 x 266 window holding 30 controls, and what the
// barber pole's pulses add to a run: the same run (entries of fixed work, a refresh after each)
// with the pole stepping at the old rate (2 a second) and at the new one (20 a second), side by
// side, with what one step costs. The same window at scale 2 (each pixel 2 x 2 on the screen,
// as on a dense screen) then has its full redraw and a pole step measured beside the 1x ones.
//
// Prints the median of REPS batches for each, in microseconds per operation. The pole here is a
// stand-in making the same calls as the program's (a 193 x 11 palette picture set and drawn at
// every pulse), since the benchmark links the interface kit alone.
#include "platform/app/BMessage.h"
#include "platform/interface/BBitmap.h"
#include "platform/interface/BBox.h"
#include "platform/interface/BButton.h"
#include "platform/interface/BCheckBox.h"
#include "platform/interface/BRadioButton.h"
#include "platform/interface/BStringView.h"
#include "platform/interface/BTextControl.h"
#include "platform/interface/BWindow.h"
#include "platform/interface/BackEnd.h"
#include "platform/interface/headless/HeadlessDriver.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

constexpr uint32 kMeasure = 'MEAS';
constexpr bigtime_t kOldPoleStep = 500000;
constexpr bigtime_t kNewPoleStep = 50000;

// The pole's work at each pulse: one of seven pictures copied into its bitmap and drawn.
class PoleStandIn : public BView {
public:
    explicit PoleStandIn(BRect frame)
        : BView(frame, "pole", B_FOLLOW_NONE, B_WILL_DRAW | B_PULSE_NEEDED),
          fBitmap(BRect(0, 0, frame.Width() - 4, frame.Height() - 4), B_CMAP8)
    {
        for (int f = 0; f < 7; f++) {
            fPictures[f].resize(size_t(fBitmap.BitsLength()));
            for (size_t i = 0; i < fPictures[f].size(); i++)
                fPictures[f][i] = uint8(8 + (i + size_t(f)) % 33);
        }
    }
    void Draw(BRect) override { DrawPicture(); }
    void Pulse() override
    {
        DrawPicture();
        fFrame = (fFrame + 1) % 7;
        steps++;
    }
    int steps = 0;

private:
    void DrawPicture()
    {
        fBitmap.SetBits(fPictures[fFrame].data(), fBitmap.BitsLength(), 0, B_CMAP8);
        DrawBitmap(&fBitmap, BPoint(2, 2));
    }
    BBitmap fBitmap;
    std::vector<uint8> fPictures[7];
    int fFrame = 0;
};

// 0 for nothing measured.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double now_us()
{
    return std::chrono::duration<double, std::micro>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class BenchWindow : public BWindow {
public:
    // `drawingOnly`: the full redraw and the pole step alone, without the refreshes and runs.
    BenchWindow(int reps, bool drawingOnly)
        : BWindow(BRect(15, 35, 500, 300), "bench", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL,
                  B_NOT_RESIZABLE | B_NOT_ZOOMABLE),
          fReps(reps),
          fDrawingOnly(drawingOnly)
    {
        fTop = new BView(Bounds(), "top", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
        fTop->SetViewColor(216, 216, 216);
        AddChild(fTop);
        // The layout of a typical form: two groups, fields, options, a button, flags.
        auto* folders = new BBox(BRect(5, 5, 480, 120), "folders");
        fTop->AddChild(folders);
        const char* labels[] = {"Source", "Target", "Index", "Title"};
        BRect fields[] = {BRect(5, 5, 450, 25), BRect(5, 50, 450, 70), BRect(5, 75, 200, 95),
                          BRect(205, 75, 450, 95)};
        for (int i = 0; i < 4; i++) {
            auto* text = new BTextControl(fields[i], labels[i], labels[i], "/home/user/Music",
                                          nullptr);
            text->SetDivider(50);
            folders->AddChild(text);
        }
        for (int i = 0; i < 4; i++)
            folders->AddChild(new BStringView(BRect(5 + i * 100, 25, 100 + i * 100, 40), "s",
                                              "a text line"));
        folders->AddChild(new BBox(BRect(455, 10, 465, 20), "b1"));
        folders->AddChild(new BBox(BRect(455, 55, 465, 65), "b2"));
        auto* options = new BBox(BRect(5, 125, 275, 260), "options");
        fTop->AddChild(options);
        const char* checks[] = {"Use icons", "Tracker icons", "Background colour",
                                "Absolute links", "Background picture"};
        BRect checkFrames[] = {BRect(5, 5, 100, 25), BRect(100, 5, 200, 25),
                               BRect(5, 55, 130, 75), BRect(5, 105, 170, 125),
                               BRect(5, 80, 80, 100)};
        for (int i = 0; i < 5; i++) {
            auto* check = new BCheckBox(checkFrames[i], checks[i], checks[i], nullptr);
            check->SetValue(i % 2);
            options->AddChild(check);
        }
        options->AddChild(new BRadioButton(BRect(25, 25, 100, 50), "r1", "Mini", nullptr));
        options->AddChild(new BRadioButton(BRect(100, 25, 200, 50), "r2", "Normal", nullptr));
        options->AddChild(new BTextControl(BRect(130, 55, 185, 75), "c", "", "#ffffff", nullptr));
        options->AddChild(new BTextControl(BRect(80, 80, 245, 100), "p", "", "", nullptr));
        options->AddChild(new BBox(BRect(250, 85, 260, 95), "b3"));
        fTop->AddChild(new BButton(BRect(325, 145, 440, 170), "go", "Go", nullptr));
        auto* logo = new BBox(BRect(280, 180, 480, 260), "logo", B_FOLLOW_NONE, B_WILL_DRAW,
                              B_NO_BORDER);
        logo->SetViewColor(51, 102, 152);
        fTop->AddChild(logo);
        logo->AddChild(new BStringView(BRect(5, 5, 185, 35), "big", "M u r v a t e k"));
        logo->AddChild(new BStringView(BRect(5, 65, 100, 75), "small", "by somebody"));
        fTop->AddChild(new BBox(BRect(290, 150, 310, 164), "f1", B_FOLLOW_NONE, B_WILL_DRAW,
                                B_PLAIN_BORDER));
        fTop->AddChild(new BBox(BRect(450, 150, 470, 164), "f2", B_FOLLOW_NONE, B_WILL_DRAW,
                                B_PLAIN_BORDER));
    }

    int32 CountViews() const
    {
        struct Count {
            static int32 Run(const BView* view)
            {
                int32 n = 1;
                for (int32 i = 0; i < view->CountChildren(); i++)
                    n += Run(view->ChildAt(i));
                return n;
            }
        };
        return Count::Run(fTop) - 1;
    }

    void MessageReceived(BMessage* message) override
    {
        if (message->what != kMeasure)
            return BWindow::MessageReceived(message);
        // A refresh with nothing to do, as a run makes after every entry.
        constexpr int kRefreshes = 200000;
        std::vector<double> refresh;
        for (int r = 0; r < fReps && !fDrawingOnly; r++) {
            double start = now_us();
            for (int i = 0; i < kRefreshes; i++) {
                Sync();
                Flush();
                UpdateIfNeeded();
            }
            refresh.push_back((now_us() - start) / kRefreshes);
        }
        // A full redraw: everything marked, painted and presented.
        constexpr int kRedraws = 200;
        std::vector<double> redraw;
        for (int r = 0; r < fReps; r++) {
            double start = now_us();
            for (int i = 0; i < kRedraws; i++) {
                fTop->Invalidate();
                UpdateIfNeeded();
            }
            redraw.push_back((now_us() - start) / kRedraws);
        }
        // A run: entries of fixed work, a refresh after each, the pole in the window and
        // stepping at the old rate and at the new one, measured in turns.
        constexpr int kEntries = 20000;
        constexpr double kEntryWork = 25; // microseconds of work an entry stands for
        std::vector<double> oldRuns, newRuns;
        int oldSteps = 0, newSteps = 0;
        auto* pole = new PoleStandIn(BRect(284, 125, 480, 139));
        fTop->AddChild(pole);
        for (int r = 0; r < fReps && !fDrawingOnly; r++) {
            for (bigtime_t rate : {kOldPoleStep, kNewPoleStep}) {
                SetPulseRate(rate);
                pole->steps = 0;
                double start = now_us();
                for (int i = 0; i < kEntries; i++) {
                    double until = now_us() + kEntryWork;
                    while (now_us() < until) {
                    }
                    Sync();
                    Flush();
                    UpdateIfNeeded();
                }
                (rate == kOldPoleStep ? oldRuns : newRuns).push_back(now_us() - start);
                (rate == kOldPoleStep ? oldSteps : newSteps) = pole->steps;
            }
        }
        // One step alone: the pulse's drawing, painted and presented.
        constexpr int kSteps = 2000;
        std::vector<double> step;
        for (int r = 0; r < fReps; r++) {
            double start = now_us();
            for (int i = 0; i < kSteps; i++) {
                pole->Pulse();
                Flush();
            }
            step.push_back((now_us() - start) / kSteps);
        }
        fTop->RemoveChild(pole);
        delete pole;
        std::lock_guard<std::mutex> lock(fLock);
        fRefresh = median(refresh);
        fRedraw = median(redraw);
        fOldRun = median(oldRuns) / 1000;
        fNewRun = median(newRuns) / 1000;
        fOldSteps = oldSteps;
        fNewSteps = newSteps;
        fStep = median(step);
        fDone = true;
        fDoneCondition.notify_all();
    }

    void Wait(double* refresh, double* redraw)
    {
        std::unique_lock<std::mutex> lock(fLock);
        fDoneCondition.wait(lock, [&] { return fDone; });
        *refresh = fRefresh;
        *redraw = fRedraw;
    }

private:
    BView* fTop;
    int fReps;
    bool fDrawingOnly;
    std::mutex fLock;
    std::condition_variable fDoneCondition;
    bool fDone = false;
    double fRefresh = 0;
    double fRedraw = 0;

public:
    double fOldRun = 0, fNewRun = 0, fStep = 0;
    int fOldSteps = 0, fNewSteps = 0;
};

// Shows a bench window at `scale` and measures it.
BenchWindow* measure(int reps, int scale, bool drawingOnly, double* refresh, double* redraw)
{
    platform::set_display_scale(scale);
    auto* window = new BenchWindow(reps, drawingOnly);
    window->Show();
    platform::headless::WaitForWindow(window);
    platform::headless::Settle(window);
    window->PostMessage(kMeasure);
    window->Wait(refresh, redraw);
    return window;
}

void close(BWindow* window)
{
    window->Lock();
    window->Quit();
}

} // namespace

int main()
{
    const char* repsText = getenv("REPS");
    int reps = repsText ? std::max(1, atoi(repsText)) : 5;
    platform::set_back_end(platform::BackEnd::Headless);
    double refresh = 0, redraw = 0;
    BenchWindow* window = measure(reps, 1, false, &refresh, &redraw);
    int32 views = window->CountViews();
    printf("window refresh, nothing changed: %.3f us (median of %d batches)\n", refresh, reps);
    printf("full redraw, 486 x 266, %d views: %.1f us (median of %d batches)\n", int(views),
           redraw, reps);
    printf("run of 20000 entries, pole at 2 steps/s: %.1f ms (%d steps); at 20 steps/s: %.1f ms "
           "(%d steps); difference %+.2f%% (medians of %d runs each)\n",
           window->fOldRun, window->fOldSteps, window->fNewRun, window->fNewSteps,
           100 * (window->fNewRun - window->fOldRun) / window->fOldRun, reps);
    printf("one pole step, drawn and presented: %.1f us (median of %d batches)\n", window->fStep,
           reps);
    double step = window->fStep;
    close(window);

    double refresh2 = 0, redraw2 = 0;
    BenchWindow* large = measure(reps, 2, true, &refresh2, &redraw2);
    printf("at scale 2 (972 x 532 screen pixels): full redraw %.1f us (%.2f x the 1x one), one "
           "pole step %.1f us (%.2f x) (medians of %d batches)\n",
           redraw2, redraw2 / redraw, large->fStep, large->fStep / step, reps);
    close(large);
    return 0;
}
