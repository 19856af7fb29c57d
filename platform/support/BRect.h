// BPoint and BRect: the platform's geometry. Both edges of a rectangle belong to it, so
// BRect(0, 0, 15, 15) covers 16 x 16 pixels.
#pragma once

#include "platform/support/SupportDefs.h"

#include <cmath>

// A position or an offset, in float coordinates. Comparison is exact, so two results that differ
// by a rounding error are not equal.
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

    // Equal edges are still valid: BRect(3, 3, 3, 3) covers one pixel.
    constexpr bool IsValid() const { return left <= right && top <= bottom; }
    // The distance between the edges, not the pixel count: BRect(0, 0, 15, 15) has a width of 15
    // and covers 16 columns. Add 1 to size a pixel buffer.
    constexpr float Width() const { return right - left; }
    constexpr float Height() const { return bottom - top; }
    // Rounds a fractional distance up, so 14.2 gives 15; this too is one less than the number of
    // columns.
    int32 IntegerWidth() const { return int32(std::ceil(right - left)); }
    int32 IntegerHeight() const { return int32(std::ceil(bottom - top)); }
    constexpr BPoint LeftTop() const { return BPoint(left, top); }
    constexpr BPoint RightBottom() const { return BPoint(right, bottom); }
    constexpr BPoint LeftBottom() const { return BPoint(left, bottom); }
    constexpr BPoint RightTop() const { return BPoint(right, top); }
    constexpr bool Contains(BPoint p) const
    {
        return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
    }
    // Edges belong to the rectangle, so two that merely share one intersect: right edge 15 meets
    // left edge 15. An invalid rectangle intersects nothing.
    constexpr bool Intersects(const BRect& o) const
    {
        return IsValid() && o.IsValid() && left <= o.right && o.left <= right && top <= o.bottom
            && o.top <= bottom;
    }
    // The common part; invalid when there is none.
    constexpr BRect operator&(const BRect& o) const
    {
        // Takes the inner edge on each side. Spans 0 to 5 and 10 to 15 give left 10 and right 5,
        // which IsValid() rejects.
        return BRect(left > o.left ? left : o.left, top > o.top ? top : o.top,
                     right < o.right ? right : o.right, bottom < o.bottom ? bottom : o.bottom);
    }
    // The smallest rectangle holding both; an invalid one adds nothing.
    constexpr BRect operator|(const BRect& o) const
    {
        // Lets a union be gathered from a default rectangle. Without the test, its 0, 0 corner
        // would stretch a union with BRect(10, 10, 20, 20) to the origin.
        if (!IsValid())
            return o;
        if (!o.IsValid())
            return *this;
        return BRect(left < o.left ? left : o.left, top < o.top ? top : o.top,
                     right > o.right ? right : o.right, bottom > o.bottom ? bottom : o.bottom);
    }
    // Moves every edge inwards, so the width shrinks by twice dx; negative values grow the
    // rectangle. Nothing stops the edges from crossing: BRect(0, 0, 15, 15) inset by 8 becomes (8,
    // 8, 7, 7), which is invalid.
    constexpr BRect& InsetBy(float dx, float dy)
    {
        left += dx;
        right -= dx;
        top += dy;
        bottom -= dy;
        return *this;
    }
    // The ByCopy and ToCopy forms change a copy and leave this rectangle as it was.
    constexpr BRect InsetByCopy(float dx, float dy) const
    {
        BRect r = *this;
        return r.InsetBy(dx, dy);
    }
    constexpr BRect& OffsetBy(float dx, float dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        return *this;
    }
    constexpr BRect OffsetByCopy(float dx, float dy) const
    {
        BRect r = *this;
        return r.OffsetBy(dx, dy);
    }
    constexpr BRect OffsetByCopy(BPoint d) const { return OffsetByCopy(d.x, d.y); }
    // Keeps the size by shifting all the edges: BRect(10, 10, 25, 25) moved to 0, 0 is offset by
    // -10 and ends at 15, 15.
    constexpr BRect& OffsetTo(float x, float y) { return OffsetBy(x - left, y - top); }
    constexpr BRect OffsetToCopy(float x, float y) const
    {
        BRect r = *this;
        return r.OffsetTo(x, y);
    }
    // Compares edges only, so two invalid rectangles with different edges are unequal.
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
