#include "progress/ProgressBar.h"

#include "platform/interface/BStatusBar.h"
#include "platform/interface/BWindow.h"

namespace {

constexpr int32 kPeriod = 7;

// One period of each row: positions 2 to 4 are the stripe (palette 8 to 31, dark at the pole's
// edges, light in its middle), the rest the ground (palette 32 to 40, light in the middle).
constexpr uint8 kPattern[kBarberPoleHeight][kPeriod] = {
    {40, 40, 8, 8, 8, 40, 40},
    {38, 38, 11, 12, 11, 38, 38},
    {37, 38, 15, 15, 15, 37, 38},
    {36, 36, 19, 19, 19, 36, 36},
    {35, 35, 22, 23, 22, 35, 35},
    {34, 34, 27, 26, 26, 33, 34},
    {32, 32, 30, 30, 30, 32, 33},
    {32, 33, 30, 30, 30, 32, 33},
    {34, 34, 26, 26, 26, 34, 34},
    {35, 35, 23, 23, 23, 35, 35},
    {36, 36, 19, 19, 19, 36, 36},
    {37, 37, 15, 15, 15, 37, 37},
    {39, 39, 11, 12, 11, 38, 39},
};

constexpr uint8 kDarkestStripe = 8;
constexpr uint8 kLightestStripe = 31;
constexpr uint8 kDarkestGround = 40;
// How many columns at each end of the pole turn darker towards the end.
constexpr int32 kEndColumns = 8;

// Moves a pattern index `steps` shades darker within its own ramp, so a stripe stays a stripe
// and the ground stays ground while the pole's ends fade.
constexpr uint8 darker(uint8 index, int32 steps)
{
    if (index <= kLightestStripe) {
        int32 shade = int32(index) - 3 * steps;
        return uint8(shade < kDarkestStripe ? kDarkestStripe : shade);
    }
    int32 shade = int32(index) + steps;
    return uint8(shade > kDarkestGround ? kDarkestGround : shade);
}

// Frame f is frame 0 moved f pixels to the right; each row is the row above moved one pixel to
// the left. The outermost columns close the pole with a dark edge below its top row.
constexpr BarberPolePicture make_picture(int32 f)
{
    BarberPolePicture picture{};
    for (int32 r = 0; r < kBarberPoleHeight; r++) {
        for (int32 x = 0; x < kBarberPoleWidth; x++) {
            uint8 index = kPattern[r][((x + r - f) % kPeriod + kPeriod) % kPeriod];
            int32 fromEnd = x < kBarberPoleWidth / 2 ? x : kBarberPoleWidth - 1 - x;
            if (fromEnd == 0 && r > 0)
                index = kDarkestStripe;
            else if (fromEnd < kEndColumns)
                index = darker(index, kEndColumns - fromEnd);
            picture[size_t(r * kBarberPoleWidth + x)] = index;
        }
    }
    return picture;
}

} // namespace

constexpr BarberPolePicture kBitmapBits1 = make_picture(0);
constexpr BarberPolePicture kBitmapBits2 = make_picture(1);
constexpr BarberPolePicture kBitmapBits3 = make_picture(2);
constexpr BarberPolePicture kBitmapBits4 = make_picture(3);
constexpr BarberPolePicture kBitmapBits5 = make_picture(4);
constexpr BarberPolePicture kBitmapBits6 = make_picture(5);
constexpr BarberPolePicture kBitmapBits7 = make_picture(6);

const uint8* const barberPoleBits[7] = {
    kBitmapBits1.data(), kBitmapBits2.data(), kBitmapBits3.data(), kBitmapBits4.data(),
    kBitmapBits5.data(), kBitmapBits6.data(), kBitmapBits7.data(),
};

namespace progress {
bigtime_t (*real_time_clock)() = real_time_clock_usecs;
} // namespace progress

// BarberPoleView

BarberPoleView::BarberPoleView(BRect frame, const char* name)
    : BView(frame, name, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_PULSE_NEEDED),
      fPoleBitmap(frame.InsetByCopy(2, 2).OffsetToCopy(0, 0), B_CMAP8, false, false),
      fFrames(barberPoleBits),
      fFrameCount(7),
      fCurrentFrame(0),
      fWindowPulseRate(0)
{
}

BarberPoleView::~BarberPoleView() {}

void BarberPoleView::AttachedToWindow()
{
    BView::AttachedToWindow();
    // A window that pulses faster already (a test's) keeps its rate.
    BWindow* window = Window();
    if (window && window->PulseRate() > kBarberPoleStep) {
        fWindowPulseRate = window->PulseRate();
        window->SetPulseRate(kBarberPoleStep);
    }
}

void BarberPoleView::DetachedFromWindow()
{
    // Between runs the window wakes no more often than it did before.
    BWindow* window = Window();
    if (window && fWindowPulseRate > 0 && window->PulseRate() == kBarberPoleStep)
        window->SetPulseRate(fWindowPulseRate);
    fWindowPulseRate = 0;
    BView::DetachedFromWindow();
}

void BarberPoleView::Draw(BRect)
{
    BRect bounds = Bounds();
    BRect inner = bounds.InsetByCopy(1, 1);
    BeginLineArray(8);
    for (const BRect& r : {bounds, inner}) {
        AddLine(BPoint(r.left, r.top), BPoint(r.right, r.top), kLightGray);
        AddLine(BPoint(r.left, r.top), BPoint(r.left, r.bottom), kLightGray);
        AddLine(BPoint(r.left, r.bottom), BPoint(r.right, r.bottom), kWhite);
        AddLine(BPoint(r.right, r.bottom), BPoint(r.right, r.top), kWhite);
    }
    EndLineArray();
    DrawCurrentBarberPole();
}

void BarberPoleView::Pulse()
{
    DrawCurrentBarberPole();
    if (++fCurrentFrame == fFrameCount)
        fCurrentFrame = 0;
}

void BarberPoleView::DrawCurrentBarberPole()
{
    // The picture's rows are as long as the bitmap's whenever the view is 197 pixels wide, as in
    // the main window; the bitmap keeps only the bytes that fit it.
    fPoleBitmap.SetBits(fFrames[fCurrentFrame], kBarberPoleBytes, 0, B_CMAP8);
    DrawBitmap(&fPoleBitmap, BPoint(2, 2));
}

// ProgressBar

ProgressBar::ProgressBar(BRect frame, const char* name)
    : BView(frame, name, B_FOLLOW_NONE, B_WILL_DRAW),
      fStatusBar(nullptr),
      fBitmap(nullptr),
      fPending(0),
      fLastRedraw(0)
{
    frame.OffsetTo(0, 0);
    fBitmap = new BBitmap(frame, B_CMAP8, true);
    fStatusBar = new BStatusBar(frame, "", nullptr, nullptr);
    fStatusBar->SetBarHeight(frame.bottom - frame.top);
    // The status bar may grow to make room for its labels once it is in the bitmap; moving it
    // up by that much leaves only its bar, at the top of the bitmap.
    fBitmap->AddChild(fStatusBar);
    fBitmap->RemoveChild(fStatusBar);
    BRect bounds = fStatusBar->Bounds();
    float barHeight = fStatusBar->BarHeight();
    fStatusBar->MoveTo(0, -(bounds.Height() - barHeight));
    fBitmap->AddChild(fStatusBar);
    if (fBitmap->Lock()) {
        RedrawStatus();
        fBitmap->Unlock();
    }
    SetViewColor(B_TRANSPARENT_COLOR);
}

ProgressBar::~ProgressBar()
{
    delete fBitmap;
}

void ProgressBar::AttachedToWindow()
{
    BView::AttachedToWindow();
    SetDrawingMode(B_OP_OVER);
}

void ProgressBar::Draw(BRect updateRect)
{
    DrawBitmap(fBitmap, updateRect, updateRect);
}

void ProgressBar::SetMaxValue(float max)
{
    fStatusBar->SetMaxValue(max);
}

void ProgressBar::Reset()
{
    if (fBitmap->Lock()) {
        fStatusBar->Reset();
        RedrawStatus();
        fBitmap->Unlock();
    }
}

void ProgressBar::Update(float delta)
{
    fPending += delta;
    bigtime_t now = progress::real_time_clock();
    if (now - fLastRedraw <= 1000000) {
        // Not a number (nothing pending, nothing done) holds back too.
        if (!(fPending / fStatusBar->CurrentValue() > 0.01f))
            return;
        if (fStatusBar->MaxValue() < fStatusBar->CurrentValue() && delta > 0)
            return;
    }
    if (!fBitmap->Lock())
        return;
    fStatusBar->Update(fPending);
    RedrawStatus();
    fPending = 0;
    fLastRedraw = now;
    fBitmap->Unlock();
    BWindow* window = Window();
    if (window && window->Lock()) {
        Invalidate(Bounds());
        window->Unlock();
    }
}

void ProgressBar::RedrawStatus()
{
    fStatusBar->PushState();
    rgb_color high = fStatusBar->HighColor();
    fStatusBar->SetHighColor(fStatusBar->ViewColor());
    fStatusBar->FillRect(fStatusBar->Bounds(), B_SOLID_HIGH);
    fStatusBar->SetHighColor(high);
    fStatusBar->Draw(fStatusBar->Bounds());
    fStatusBar->PopState();
    fStatusBar->Sync();
}
