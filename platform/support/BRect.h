// BPoint and BRect: the platform's geometry. Both edges of a rectangle belong to it, so
// BRect(0, 0, 15, 15) covers 16 x 16 pixels.
#pragma once

#include "platform/support/SupportDefs.h"

#include <cmath>

class BPoint {
public:
    constexpr BPoint() = default;
    constexpr BPoint(float px, float py) : x(px), y(py) {}
    constexpr bool operator==(const BPoint& o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(const BPoint& o) const { return !(*this == o); }
    constexpr BPoint operator+(const BPoint& o) const { return BPoint(x + o.x, y + o.y); }
    constexpr BPoint operator-(const BPoint& o) const { return BPoint(x - o.x, y - o.y); }

    float x = 0;
    float y = 0;
};

class BRect {
public:
    // The default rectangle is invalid: its right edge lies left of its left edge.
    constexpr BRect() = default;
    constexpr BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
    constexpr BRect(BPoint leftTop, BPoint rightBottom)
        : left(leftTop.x), top(leftTop.y), right(rightBottom.x), bottom(rightBottom.y)
    {
    }

    constexpr bool IsValid() const { return left <= right && top <= bottom; }
    constexpr float Width() const { return right - left; }
    constexpr float Height() const { return bottom - top; }
    int32 IntegerWidth() const { return int32(std::ceil(right - left)); }
    int32 IntegerHeight() const { return int32(std::ceil(bottom - top)); }
    constexpr BPoint LeftTop() const { return BPoint(left, top); }
    constexpr BPoint RightBottom() const { return BPoint(right, bottom); }
    constexpr bool operator==(const BRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    constexpr bool operator!=(const BRect& o) const { return !(*this == o); }

    float left = 0;
    float top = 0;
    float right = -1;
    float bottom = -1;
};
