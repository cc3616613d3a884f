// Where a picture goes in a view that shows it whole with its aspect kept:
// scaled to fit, centred, the rest of the view left for the letterbox bars.
// Also the mapping between view pixels and the picture's pixel grid that
// selections use (grid line x is the left edge of pixel column x).
#pragma once

#include <Point.h>
#include <Rect.h>

class PictureFit {
public:
    // A picture of pictureW x pictureH pixels (fractions allowed, as the
    // zoom animation's rectangles have them) in a view of viewW x viewH.
    PictureFit(double pictureW, double pictureH, double viewW, double viewH);

    // The view pixels the picture covers, inclusive; invalid when there is
    // nothing to show (an empty picture or view).
    BRect Dest() const;
    bool IsEmpty() const { return fW <= 0 || fH <= 0; }

    // The grid line nearest to a view point; not limited to the picture.
    BPoint ToGrid(BPoint viewPoint) const;
    // The view column (row) where grid line gx (gy) falls.
    float ViewX(double gx) const;
    float ViewY(double gy) const;

    // The parts of the view outside Dest(), for painting the bars: up to
    // four rectangles (above, below, left, right); returns how many.
    int Bars(BRect bars[4]) const;

private:
    double fPictureW, fPictureH;
    double fViewW, fViewH;
    double fLeft, fTop, fW, fH; // whole pixels
};
