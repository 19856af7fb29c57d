// The progress display: an animated barber pole, and a progress bar that redraws sparingly.
//
// BarberPoleView shows that work goes on without telling how much: a sunken frame around a
// picture of slanted stripes that moves one pixel to the right at every window pulse. While it
// is in a window, the window pulses at least 20 times a second, so the stripes are seen to
// move; the window's own rate comes back when the pole leaves. Its seven
// pictures are constant tables of palette indices, one byte a pixel, 13 rows of 196; together
// they make one period of the stripe pattern, so the seventh is followed by the first again.
//
// ProgressBar draws a platform status bar into an off-screen bitmap and only copies that bitmap
// to the screen. Small updates are summed and drawn together once they come to more than 1% of
// the current value, or at the first update a second after the last redraw.
#pragma once

#include "platform/interface/BBitmap.h"
#include "platform/interface/BView.h"

#include <array>

class BStatusBar;

inline constexpr rgb_color kLightGray = {150, 150, 150, 255};
inline constexpr rgb_color kWhite = {255, 255, 255, 255};

constexpr int32 kBarberPoleWidth = 196;
constexpr int32 kBarberPoleHeight = 13;
constexpr int32 kBarberPoleBytes = kBarberPoleWidth * kBarberPoleHeight;

// The pole's step: 50 ms, 20 steps a second, the slowest rate that still reads as motion.
constexpr bigtime_t kBarberPoleStep = 50000;

using BarberPolePicture = std::array<uint8, kBarberPoleBytes>;

extern const BarberPolePicture kBitmapBits1;
extern const BarberPolePicture kBitmapBits2;
extern const BarberPolePicture kBitmapBits3;
extern const BarberPolePicture kBitmapBits4;
extern const BarberPolePicture kBitmapBits5;
extern const BarberPolePicture kBitmapBits6;
extern const BarberPolePicture kBitmapBits7;
// The seven pictures in the order they are shown.
extern const uint8* const barberPoleBits[7];

class BarberPoleView : public BView {
public:
    BarberPoleView(BRect frame, const char* name);
    ~BarberPoleView() override;

    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    void Draw(BRect updateRect) override;
    // Shows the current picture, then moves on to the next.
    void Pulse() override;

    void DrawCurrentBarberPole();

private:
    BBitmap fPoleBitmap;
    const uint8* const* fFrames;
    int32 fFrameCount;
    int32 fCurrentFrame;
    bigtime_t fWindowPulseRate; // the window's rate before the pole came; 0 when unchanged
};

class ProgressBar : public BView {
public:
    ProgressBar(BRect frame, const char* name);
    ~ProgressBar() override;

    void AttachedToWindow() override;
    void Draw(BRect updateRect) override;

    virtual void SetMaxValue(float max);
    virtual void Reset();
    virtual void Update(float delta);

    // Paints the status bar into the off-screen bitmap, which must be locked.
    void RedrawStatus();

private:
    BStatusBar* fStatusBar;
    BBitmap* fBitmap;
    float fPending;
    bigtime_t fLastRedraw;
};

namespace progress {
// The clock Update measures its second by: the real-time clock in microseconds. Tests put a
// clock of their own here.
extern bigtime_t (*real_time_clock)();
} // namespace progress
