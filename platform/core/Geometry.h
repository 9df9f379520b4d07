// Integer points, sizes and rectangles. Right and bottom edges are
// exclusive: a rectangle is empty when left >= right or top >= bottom.
#pragma once

#include "platform/core/WinTypes.h"

#include <cstdint>

struct POINT
{
    int32_t x;
    int32_t y;
};

struct SIZE
{
    int32_t cx;
    int32_t cy;
};

// The fields must stay in this order: CRect::TopLeft and BottomRight read the first and the second
// pair of fields as one POINT each.
struct RECT
{
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

typedef POINT* LPPOINT;
typedef SIZE* LPSIZE;
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;

// Each returns FALSE (and writes nothing) for a null destination.
BOOL SetRect(RECT* r, int left, int top, int right, int bottom);
BOOL SetRectEmpty(RECT* r);
BOOL CopyRect(RECT* dest, const RECT* src);
BOOL IsRectEmpty(const RECT* r);
BOOL EqualRect(const RECT* a, const RECT* b);
BOOL PtInRect(const RECT* r, POINT p);
BOOL OffsetRect(RECT* r, int dx, int dy);
BOOL InflateRect(RECT* r, int dx, int dy);
BOOL IntersectRect(RECT* dest, const RECT* a, const RECT* b);
BOOL UnionRect(RECT* dest, const RECT* a, const RECT* b);
BOOL SubtractRect(RECT* dest, const RECT* a, const RECT* b);

// a x b / c rounded half away from zero; -1 for c = 0 or a result that does
// not fit in -2147483647 .. 2147483647.
int MulDiv(int a, int b, int c);

class CSize : public SIZE
{
public:
    CSize() {}
    CSize(int x, int y)
    {
        cx = x;
        cy = y;
    }
    CSize(SIZE s) : SIZE(s) {}
    // cx = low 16 bits, cy = high 16 bits, each signed.
    explicit CSize(DWORD packed)
    {
        // Each half is sign-extended: 0xFFFF0002 gives cx = 2 and cy = -1.
        cx = static_cast<int16_t>(packed & 0xFFFF);
        cy = static_cast<int16_t>(packed >> 16);
    }
    void SetSize(int x, int y)
    {
        cx = x;
        cy = y;
    }
    bool operator==(SIZE s) const { return cx == s.cx && cy == s.cy; }
    bool operator!=(SIZE s) const { return !(*this == s); }
    void operator+=(SIZE s)
    {
        cx += s.cx;
        cy += s.cy;
    }
    void operator-=(SIZE s)
    {
        cx -= s.cx;
        cy -= s.cy;
    }
    CSize operator+(SIZE s) const { return CSize(cx + s.cx, cy + s.cy); }
    CSize operator-(SIZE s) const { return CSize(cx - s.cx, cy - s.cy); }
    CSize operator-() const { return CSize(-cx, -cy); }
};

class CPoint : public POINT
{
public:
    CPoint() {}
    CPoint(int px, int py)
    {
        x = px;
        y = py;
    }
    CPoint(POINT p) : POINT(p) {}
    // Explicit, so a SIZE turns into a CPoint only where the conversion is written out.
    explicit CPoint(SIZE s)
    {
        x = s.cx;
        y = s.cy;
    }
    // x = low 16 bits, y = high 16 bits, each signed.
    explicit CPoint(DWORD packed)
    {
        x = static_cast<int16_t>(packed & 0xFFFF);
        y = static_cast<int16_t>(packed >> 16);
    }
    void Offset(int dx, int dy)
    {
        x += dx;
        y += dy;
    }
    void Offset(POINT p) { Offset(p.x, p.y); }
    void Offset(SIZE s) { Offset(s.cx, s.cy); }
    bool operator==(POINT p) const { return x == p.x && y == p.y; }
    bool operator!=(POINT p) const { return !(*this == p); }
    void operator+=(SIZE s) { Offset(s); }
    void operator-=(SIZE s) { Offset(-s.cx, -s.cy); }
    void operator+=(POINT p) { Offset(p); }
    void operator-=(POINT p) { Offset(-p.x, -p.y); }
    CPoint operator+(SIZE s) const { return CPoint(x + s.cx, y + s.cy); }
    CPoint operator-(SIZE s) const { return CPoint(x - s.cx, y - s.cy); }
    // The difference of two points is a CSize, the offset from p to this point.
    CSize operator-(POINT p) const { return CSize(x - p.x, y - p.y); }
    CPoint operator-() const { return CPoint(-x, -y); }
};

class CRect : public RECT
{
public:
    CRect() {}
    // Goes through ::SetRect, which stores the edges as given and does not normalize them.
    CRect(int l, int t, int r, int b) { ::SetRect(this, l, t, r, b); }
    CRect(const RECT& src) : RECT(src) {}
    CRect(const RECT* src) { ::CopyRect(this, src); }
    CRect(POINT topLeft, SIZE size)
    {
        ::SetRect(this, topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy);
    }
    CRect(POINT topLeft, POINT bottomRight)
    {
        ::SetRect(this, topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
    }

    // Width and Height are negative when left > right or top > bottom; NormalizeRect makes them
    // non-negative.
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    // The casts depend on left/top and right/bottom lying in memory as two POINTs, so writing
    // through the returned reference changes the rectangle's edges.
    CPoint& TopLeft() { return *reinterpret_cast<CPoint*>(this); }
    CPoint& BottomRight() { return *(reinterpret_cast<CPoint*>(this) + 1); }
    const CPoint& TopLeft() const { return *reinterpret_cast<const CPoint*>(this); }
    const CPoint& BottomRight() const { return *(reinterpret_cast<const CPoint*>(this) + 1); }
    // Division truncates toward zero: (0,0,5,5) has centre (2,2) and (-5,-5,0,0) has centre
    // (-2,-2).
    CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
    void SwapLeftRight() { SwapLeftRight(this); }
    static void SwapLeftRight(RECT* r)
    {
        const int32_t t = r->left;
        r->left = r->right;
        r->right = t;
    }

    // These conversions let a CRect be passed wherever a RECT* or const RECT* is expected,
    // including the free functions declared above.
    operator RECT*() { return this; }
    operator const RECT*() const { return this; }

    BOOL IsRectEmpty() const { return ::IsRectEmpty(this); }
    // Unlike IsRectEmpty, this is true only when all four edges are 0: (3,3,3,3) is empty but not
    // null.
    BOOL IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    BOOL PtInRect(POINT p) const { return ::PtInRect(this, p); }

    void SetRect(int l, int t, int r, int b) { ::SetRect(this, l, t, r, b); }
    void SetRect(POINT topLeft, POINT bottomRight)
    {
        ::SetRect(this, topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
    }
    void SetRectEmpty() { ::SetRectEmpty(this); }
    void CopyRect(const RECT* src) { ::CopyRect(this, src); }
    BOOL EqualRect(const RECT* r) const { return ::EqualRect(this, r); }

    void InflateRect(int dx, int dy) { ::InflateRect(this, dx, dy); }
    void InflateRect(SIZE s) { ::InflateRect(this, s.cx, s.cy); }
    // The four fields of r are per-side amounts, not a rectangle: r = (1,2,3,4) moves left out by
    // 1, top by 2, right by 3 and bottom by 4.
    void InflateRect(const RECT* r) { InflateRect(r->left, r->top, r->right, r->bottom); }
    void InflateRect(int l, int t, int r, int b)
    {
        left -= l;
        top -= t;
        right += r;
        bottom += b;
    }
    void DeflateRect(int dx, int dy) { ::InflateRect(this, -dx, -dy); }
    void DeflateRect(SIZE s) { ::InflateRect(this, -s.cx, -s.cy); }
    // Reads r as per-side amounts, like InflateRect, but moves each edge inward.
    void DeflateRect(const RECT* r) { DeflateRect(r->left, r->top, r->right, r->bottom); }
    void DeflateRect(int l, int t, int r, int b)
    {
        left += l;
        top += t;
        right -= r;
        bottom -= b;
    }

    void OffsetRect(int dx, int dy) { ::OffsetRect(this, dx, dy); }
    void OffsetRect(POINT p) { ::OffsetRect(this, p.x, p.y); }
    void OffsetRect(SIZE s) { ::OffsetRect(this, s.cx, s.cy); }
    void MoveToX(int x)
    {
        // Width is read before left changes: (2,0,7,0) moved to x = 10 becomes (10,0,15,0).
        right = Width() + x;
        left = x;
    }
    void MoveToY(int y)
    {
        bottom = Height() + y;
        top = y;
    }
    void MoveToXY(int x, int y)
    {
        MoveToX(x);
        MoveToY(y);
    }
    void MoveToXY(POINT p) { MoveToXY(p.x, p.y); }
    void NormalizeRect()
    {
        if (left > right)
            SwapLeftRight();
        if (top > bottom)
        {
            const int32_t t = top;
            top = bottom;
            bottom = t;
        }
    }

    BOOL IntersectRect(const RECT* a, const RECT* b) { return ::IntersectRect(this, a, b); }
    BOOL UnionRect(const RECT* a, const RECT* b) { return ::UnionRect(this, a, b); }
    BOOL SubtractRect(const RECT* a, const RECT* b) { return ::SubtractRect(this, a, b); }
    // Each edge is scaled and rounded on its own, so the width need not scale exactly: (1,0,2,0)
    // times 1/2 gives (1,0,1,0), width 0. An edge that fails in ::MulDiv becomes -1.
    CRect MulDiv(int numerator, int denominator) const
    {
        return CRect(::MulDiv(left, numerator, denominator), ::MulDiv(top, numerator, denominator),
                     ::MulDiv(right, numerator, denominator), ::MulDiv(bottom, numerator, denominator));
    }

    bool operator==(const RECT& r) const { return ::EqualRect(this, &r) != FALSE; }
    bool operator!=(const RECT& r) const { return !(*this == r); }
    void operator+=(POINT p) { OffsetRect(p); }
    void operator+=(SIZE s) { OffsetRect(s); }
    // Adding a RECT pointer inflates by per-side amounts; it does not unite two rectangles, which
    // is what operator| does.
    void operator+=(const RECT* r) { InflateRect(r); }
    void operator-=(POINT p) { OffsetRect(-p.x, -p.y); }
    void operator-=(SIZE s) { OffsetRect(-s.cx, -s.cy); }
    void operator-=(const RECT* r) { DeflateRect(r); }
    // this is both the destination and an input; ::IntersectRect builds the overlap in a local
    // first, and when there is no overlap this becomes (0,0,0,0).
    void operator&=(const RECT& r) { ::IntersectRect(this, this, &r); }
    // Union with an empty r leaves this unchanged; an empty this takes r, and if both are empty
    // this becomes (0,0,0,0).
    void operator|=(const RECT& r) { ::UnionRect(this, this, &r); }
    CRect operator+(POINT p) const
    {
        CRect c(*this);
        c += p;
        return c;
    }
    CRect operator+(SIZE s) const
    {
        CRect c(*this);
        c += s;
        return c;
    }
    CRect operator+(const RECT* r) const
    {
        CRect c(*this);
        c += r;
        return c;
    }
    CRect operator-(POINT p) const
    {
        CRect c(*this);
        c -= p;
        return c;
    }
    CRect operator-(SIZE s) const
    {
        CRect c(*this);
        c -= s;
        return c;
    }
    CRect operator-(const RECT* r) const
    {
        CRect c(*this);
        c -= r;
        return c;
    }
    CRect operator&(const RECT& r) const
    {
        // c starts with no values set, but ::IntersectRect writes all four fields here, either the
        // overlap or (0,0,0,0).
        CRect c;
        ::IntersectRect(&c, this, &r);
        return c;
    }
    CRect operator|(const RECT& r) const
    {
        CRect c;
        ::UnionRect(&c, this, &r);
        return c;
    }
};

// The casts in TopLeft and BottomRight, and passing a CRect as a RECT*, need the classes to add no
// data to their bases.
static_assert(sizeof(CPoint) == sizeof(POINT) && sizeof(CSize) == sizeof(SIZE) &&
                  sizeof(CRect) == sizeof(RECT),
              "geometry layout");
