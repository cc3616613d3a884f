/*
 * Scales a picture to fit a view, centres it on whole pixels and maps points between the two. The
 * constructor does all the sizing once, and the other methods only read its result. An unusable
 * size leaves the fitted width and height at zero, which those methods check before they use the
 * rectangle.
 */
#include "PictureFit.h"

#include <algorithm>
#include <cmath>

PictureFit::PictureFit(double pictureW, double pictureH, double viewW, double viewH)
    : fPictureW(pictureW), fPictureH(pictureH), fViewW(std::floor(viewW)),
      fViewH(std::floor(viewH)), fLeft(0), fTop(0), fW(0), fH(0)
{
    // NaN fails every comparison: it lands here too.
    if (!(pictureW > 0 && pictureH > 0 && fViewW >= 1 && fViewH >= 1) ||
        !std::isfinite(pictureW) || !std::isfinite(pictureH) || !std::isfinite(viewW) ||
        !std::isfinite(viewH))
        return;
    // The tighter side decides: 640x480 in a view of 1000x600 gives min(1.5625, 1.25) = 1.25, so
    // 800x600 at left 100, top 0.
    double scale = std::min(fViewW / pictureW, fViewH / pictureH);
    // A picture of extreme aspect keeps at least one pixel across.
    fW = std::clamp(std::floor(pictureW * scale + 0.5), 1.0, fViewW);
    fH = std::clamp(std::floor(pictureH * scale + 0.5), 1.0, fViewH);
    fLeft = std::floor((fViewW - fW) / 2);
    fTop = std::floor((fViewH - fH) / 2);
}

BRect PictureFit::Dest() const
{
    if (IsEmpty())
        return BRect(0, 0, -1, -1);
    // BRect edges are inclusive: 800 pixels from 100 end at 899.
    return BRect(fLeft, fTop, fLeft + fW - 1, fTop + fH - 1);
}

BPoint PictureFit::ToGrid(BPoint p) const
{
    if (IsEmpty())
        return BPoint(0, 0);
    return BPoint(std::floor((p.x - fLeft) / fW * fPictureW + 0.5),
                  std::floor((p.y - fTop) / fH * fPictureH + 0.5));
}

float PictureFit::ViewX(double gx) const
{
    if (IsEmpty())
        return 0;
    return fLeft + std::floor(gx / fPictureW * fW + 0.5);
}

float PictureFit::ViewY(double gy) const
{
    if (IsEmpty())
        return 0;
    return fTop + std::floor(gy / fPictureH * fH + 0.5);
}

int PictureFit::Bars(BRect bars[4]) const
{
    if (fViewW < 1 || fViewH < 1)
        return 0;
    if (IsEmpty()) {
        bars[0] = BRect(0, 0, fViewW - 1, fViewH - 1);
        return 1;
    }
    int n = 0;
    double right = fLeft + fW - 1, bottom = fTop + fH - 1;
    // Bars above and below span the whole view, those at the sides only the picture's height, so
    // no corner is painted twice.
    if (fTop > 0)
        bars[n++] = BRect(0, 0, fViewW - 1, fTop - 1);
    if (bottom < fViewH - 1)
        bars[n++] = BRect(0, bottom + 1, fViewW - 1, fViewH - 1);
    if (fLeft > 0)
        bars[n++] = BRect(0, fTop, fLeft - 1, bottom);
    if (right < fViewW - 1)
        bars[n++] = BRect(right + 1, fTop, fViewW - 1, bottom);
    return n;
}
