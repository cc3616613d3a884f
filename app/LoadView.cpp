#include "LoadView.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Assert.h"

LoadView::LoadView()
    : BView(BRect(0, 0, 0, 0), "LoadView", 0, B_FULL_UPDATE_ON_RESIZE | B_WILL_DRAW | B_FRAME_EVENTS),
      lyt::Object(this), fRefValue(0), fScale(1.0), fValueCount(0), fHistSize(0), fHist(NULL)
{
    ResizeHistory(1);
    SetViewColor(B_TRANSPARENT_COLOR);
}

LoadView::~LoadView() { free(fHist); }

lyt::MinMax2 LoadView::GetMinMaxSize() { return lyt::MinMax2(16, 10000, 21, 10000); }

void LoadView::ResizeHistory(int count)
{
    if (count <= fHistSize)
        return;
    fHist = (float*)realloc(fHist, sizeof(float) * count);
    VESK_ASSERT(fHist != NULL);
    for (int32 i = fHistSize; i < count; i++)
        fHist[i] = 0;
    fHistSize = count;
}

void LoadView::FrameResized(float width, float height) { ResizeHistory((int)(width + 1)); }

void LoadView::AddValue(float value)
{
    if (fHistSize > 1)
        memmove(fHist + 1, fHist, sizeof(float) * (fHistSize - 1));
    fHist[0] = value;
    fValueCount++;
    BRect b = Bounds();
    BRect shifted = b;
    shifted.OffsetBy(-1, 0);
    CopyBits(b, shifted);
    if (Window() != NULL)
        Draw(BRect(b.right, b.top, b.right, b.bottom));
}

void LoadView::SetScale(float scale)
{
    fScale = scale;
    if (Window() != NULL)
        Draw(Bounds());
}

void LoadView::SetRefValue(float value)
{
    fRefValue = value;
    if (Window() != NULL)
        Draw(Bounds());
}

void LoadView::Draw(BRect update)
{
    ResizeHistory((int)(update.Width() + 1));
    BRect bounds = Bounds();
    const int32 R = (int32)bounds.right, B = (int32)bounds.bottom, T = 0;
    const int32 H = B - T + 1;
    const int32 S = (int32)std::floor((bounds.bottom - bounds.top) / 10 + 0.5);
    const int32 Y = (int32)((1 - fRefValue * fScale) * H + 0.45);
    const rgb_color black = {0, 0, 0, 255}, grid = {0, 128, 0, 255}, bar = {64, 255, 64, 255},
                    red = {255, 0, 0, 255};
    const bool drawRef = fRefValue > 0 && fRefValue < 1;

    BeginLineArray((int32)((update.right - update.left + 1) * 14));
    for (int32 x = (int32)update.left; x <= (int32)update.right; x++) {
        int32 idx = R - x;
        float v = idx >= 0 && idx < fHistSize ? fHist[idx] : 0;
        double scaled = (double)v * fScale * H + 0.45;
        // Values beyond the top fill the column; keep the cast defined.
        int32 h = scaled >= H + 1 ? H + 1 : scaled > -1 ? (int32)scaled : 0;
        if (B - h >= T)
            AddLine(BPoint(x, T), BPoint(x, B - h), black);
        // S is 0 only below the layout's minimum height; then draw no
        // vertical grid lines rather than divide by it.
        if (S > 0 && (x + fValueCount) % S == 0) {
            AddLine(BPoint(x, B), BPoint(x, T), grid);
        } else {
            for (int32 k = 0; k <= 10; k++) {
                int32 yk = k * (B - T) / 10;
                AddLine(BPoint(x, yk), BPoint(x, yk), grid);
            }
        }
        if (h != 0)
            AddLine(BPoint(x, B), BPoint(x, B - h + 1), bar);
        if (drawRef)
            AddLine(BPoint(x, Y), BPoint(x, Y), red);
    }
    EndLineArray();
}
