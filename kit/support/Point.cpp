/*
 * Clamps a point to a rectangle and prints points.
 */
#include <Point.h>

#include <cstdio>

#include <Rect.h>

void BPoint::ConstrainTo(BRect rect)
{
    if (x > rect.right)
        x = rect.right;
    // Tested after the right edge, so left wins if the rectangle is invalid.
    if (x < rect.left)
        x = rect.left;
    if (y > rect.bottom)
        y = rect.bottom;
    if (y < rect.top)
        y = rect.top;
}

void BPoint::PrintToStream() const
{
    printf("BPoint(x:%.1f, y:%.1f)\n", x, y);
}
