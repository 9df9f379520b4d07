/*
 * Implements the rectangle helpers over RECT, with exclusive right and bottom edges, and a
 * rounding multiply-divide. Each function rejects a null destination at the top. IsRectEmpty
 * counts a null rectangle as empty, which lets UnionRect and SubtractRect treat a missing input
 * like an empty one. IntersectRect and SubtractRect build their result before writing it, so the
 * destination may be one of the inputs.
 */
#include "platform/core/Geometry.h"

#include <algorithm>
#include <cstdint>

BOOL SetRect(RECT* r, int left, int top, int right, int bottom)
{
    if (!r)
        return FALSE;
    r->left = left;
    r->top = top;
    r->right = right;
    r->bottom = bottom;
    return TRUE;
}

BOOL SetRectEmpty(RECT* r)
{
    return SetRect(r, 0, 0, 0, 0);
}

BOOL CopyRect(RECT* dest, const RECT* src)
{
    if (!dest || !src)
        return FALSE;
    *dest = *src;
    return TRUE;
}

BOOL IsRectEmpty(const RECT* r)
{
    return !r || r->left >= r->right || r->top >= r->bottom;
}

BOOL EqualRect(const RECT* a, const RECT* b)
{
    if (!a || !b)
        return FALSE;
    return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

BOOL PtInRect(const RECT* r, POINT p)
{
    // Right and bottom are outside: in (0,0,10,10) the point (10,5) is not inside.
    return r && r->left <= p.x && p.x < r->right && r->top <= p.y && p.y < r->bottom;
}

BOOL OffsetRect(RECT* r, int dx, int dy)
{
    if (!r)
        return FALSE;
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
    return TRUE;
}

BOOL InflateRect(RECT* r, int dx, int dy)
{
    if (!r)
        return FALSE;
    r->left -= dx;
    r->top -= dy;
    r->right += dx;
    r->bottom += dy;
    return TRUE;
}

BOOL IntersectRect(RECT* dest, const RECT* a, const RECT* b)
{
    if (!dest || !a || !b)
        return FALSE;
    // Edges that only touch do not overlap: for (0,0,10,10) and (10,0,20,10), b->left < a->right
    // is 10 < 10, so dest becomes empty and FALSE is returned.
    if (!IsRectEmpty(a) && !IsRectEmpty(b) && a->left < b->right && b->left < a->right &&
        a->top < b->bottom && b->top < a->bottom)
    {
        // a or b may be dest itself.
        const RECT overlap = {std::max(a->left, b->left), std::max(a->top, b->top),
                              std::min(a->right, b->right), std::min(a->bottom, b->bottom)};
        *dest = overlap;
        return TRUE;
    }
    SetRectEmpty(dest);
    return FALSE;
}

BOOL UnionRect(RECT* dest, const RECT* a, const RECT* b)
{
    if (!dest)
        return FALSE;
    const bool aEmpty = IsRectEmpty(a);
    const bool bEmpty = IsRectEmpty(b);
    if (aEmpty && bEmpty)
    {
        SetRectEmpty(dest);
        return FALSE;
    }
    // An empty input is left out rather than stretching the result: an empty (5,5,5,5) with
    // (0,0,2,2) gives (0,0,2,2).
    if (aEmpty || bEmpty)
    {
        *dest = aEmpty ? *b : *a;
        return TRUE;
    }
    const RECT both = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                       std::max(a->bottom, b->bottom)};
    *dest = both;
    return TRUE;
}

BOOL SubtractRect(RECT* dest, const RECT* a, const RECT* b)
{
    if (!dest)
        return FALSE;
    if (IsRectEmpty(a))
    {
        SetRectEmpty(dest);
        return FALSE;
    }
    // source is a copy because dest may be a, and dest is overwritten on the next line.
    const RECT source = *a;
    *dest = source;
    RECT overlap;
    if (!b || !IntersectRect(&overlap, &source, b))
        return TRUE;
    if (EqualRect(&overlap, &source))
    {
        SetRectEmpty(dest);
        return FALSE;
    }
    // Only an overlap that spans a whole side of a is cut away: (0,0,10,10) minus (0,0,4,10) gives
    // (4,0,10,10), while an overlap in the middle leaves a unchanged.
    if (overlap.top == source.top && overlap.bottom == source.bottom)
    {
        if (overlap.left == source.left)
            dest->left = overlap.right;
        else if (overlap.right == source.right)
            dest->right = overlap.left;
    }
    else if (overlap.left == source.left && overlap.right == source.right)
    {
        if (overlap.top == source.top)
            dest->top = overlap.bottom;
        else if (overlap.bottom == source.bottom)
            dest->bottom = overlap.top;
    }
    return TRUE;
}

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    // The product is taken in 64 bits, so a x b cannot overflow before the division.
    int64_t num = int64_t(a) * b;
    int64_t den = c;
    // A negative divisor moves its sign to the numerator, so the rounding below always sees a
    // positive den.
    if (den < 0)
    {
        num = -num;
        den = -den;
    }
    // Half the divisor is added in the direction of the numerator's sign: MulDiv(5, 1, 2) is (5 +
    // 1) / 2 = 3 and MulDiv(-5, 1, 2) is (-5 - 1) / 2 = -3.
    const int64_t result = num >= 0 ? (num + den / 2) / den : (num - den / 2) / den;
    if (result > 2147483647 || result < -2147483647)
        return -1;
    return static_cast<int>(result);
}
