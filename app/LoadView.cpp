/*
 * Keeps a history of values with the newest at index 0 and paints it as a graph that moves left.
 * AddValue shifts the arrays, copies the picture on screen p pixels to the left and draws just the
 * new columns and those around the notes, while a changed scale or limit redraws everything. Draw
 * works out each pixel column from the history and the settings alone, so any part can be
 * repainted at any time, and puts the notes on top. Without a window the setters only store.
 */
#include "LoadView.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <algorithm>

#include <Font.h>

#include "Assert.h"

LoadView::LoadView()
    : BView(BRect(0, 0, 0, 0), "LoadView", 0,
            B_FULL_UPDATE_ON_RESIZE | B_WILL_DRAW | B_FRAME_EVENTS),
      lyt::Object(this), fRefValue(0), fScale(1.0), fValueCount(0), fHistSize(0), fHist(NULL)
{
    // AddValue writes index 0 without a test, so there must be at least one entry from the start.
    ResizeHistory(1);
    // Nothing is erased before Draw, which covers each column from top to bottom itself.
    SetViewColor(B_TRANSPARENT_COLOR);
}

LoadView::~LoadView()
{
    free(fHist);
    free(fMarks);
}

int32 LoadView::_Pixel()
{
    // A value's column and a line are a pixel of the scaled screen.
    return std::max<int32>(1, (int32)kit::scaled(1));
}

lyt::MinMax2 LoadView::GetMinMaxSize()
{
    return lyt::MinMax2(kit::scaled(16), 10000, kit::scaled(21), 10000);
}

void LoadView::ResizeHistory(int count)
{
    // The history never shrinks, so a view made narrow and then wide again still has its older
    // values; new entries start at 0.
    if (count <= fHistSize)
        return;
    fHist = (float*)realloc(fHist, sizeof(float) * count);
    VESK_ASSERT(fHist != NULL);
    fMarks = (uint8*)realloc(fMarks, count);
    VESK_ASSERT(fMarks != NULL);
    for (int32 i = fHistSize; i < count; i++) {
        fHist[i] = 0;
        fMarks[i] = kNoMark;
    }
    fHistSize = count;
}

void LoadView::FrameResized(float width, float height)
{
    ResizeHistory((int)(width + 1) / _Pixel() + 1);
}

void LoadView::AddValue(float value, uint8 mark)
{
    if (fHistSize > 1) {
        memmove(fHist + 1, fHist, sizeof(float) * (fHistSize - 1));
        memmove(fMarks + 1, fMarks, fHistSize - 1);
    }
    fHist[0] = value;
    fMarks[0] = mark;
    // Draw adds this count to a column's number to place the grid: one more value raises both idx
    // and the count by 1, so a grid line stays with its value as it moves left.
    fValueCount++;
    const int32 p = _Pixel();
    BRect b = Bounds();
    BRect shifted = b;
    shifted.OffsetBy(-p, 0);
    CopyBits(b, shifted);
    if (Window() == NULL)
        return;
    Draw(BRect(b.right - p + 1, b.top, b.right, b.bottom));
    // The scroll moved the notes p columns to the left too: the columns
    // they were moved onto and their own are drawn again, the notes over
    // them (the right one's left edge would stay behind at every value).
    for (int side = 0; side < 2; side++) {
        BRect note = _NoteRect(side);
        if (note.IsValid())
            Draw(BRect(note.left - p, b.top, note.right, b.bottom));
    }
}

BRect LoadView::_NoteRect(int side) const
{
    const BString& text = fNote[side & 1];
    // Right before left makes the rectangle invalid, which the callers take as no note.
    if (text.Length() == 0)
        return BRect(0, 0, -1, -1);
    font_height fh;
    GetFontHeight(&fh);
    BRect b = Bounds();
    float w = std::ceil(StringWidth(text.String())) + kit::scaled(6);
    float h = std::ceil(fh.ascent + fh.descent) + kit::scaled(3);
    w = std::min(w, b.Width() + 1);
    BRect r(0, 0, w - 1, std::min(h - 1, b.bottom));
    // Edges are inclusive: with b.right 199 and w 40 the note spans 160 to 199.
    if (side & 1)
        r.OffsetTo(b.right - r.Width(), 0);
    return r;
}

void LoadView::SetNote(int side, const char* text)
{
    side &= 1;
    // Measured before the text changes, since the old note's area has to be painted over too.
    BRect old = _NoteRect(side);
    fNote[side] = text != NULL ? text : "";
    if (Window() == NULL)
        return;
    BRect now = _NoteRect(side);
    // An invalid rectangle is kept out of the union, as its corner at 0, 0 would stretch the area
    // to the left edge.
    BRect area = old.IsValid() ? (now.IsValid() ? old | now : old) : now;
    if (area.IsValid())
        Draw(BRect(area.left, Bounds().top, area.right, Bounds().bottom));
}

void LoadView::_DrawNotes(BRect update)
{
    font_height fh;
    GetFontHeight(&fh);
    for (int side = 0; side < 2; side++) {
        BRect r = _NoteRect(side);
        if (!r.IsValid() || !r.Intersects(update))
            continue;
        SetHighColor(0, 0, 0, 255);
        FillRect(r, B_SOLID_HIGH);
        SetHighColor(96, 96, 96, 255);
        BRect ring = r;
        for (int32 i = 0; i < _Pixel() && ring.IsValid(); i++, ring.InsetBy(1, 1))
            StrokeRect(ring, B_SOLID_HIGH);
        SetHighColor(230, 230, 230, 255);
        SetLowColor(0, 0, 0, 255);
        DrawString(fNote[side].String(),
                   BPoint(r.left + kit::scaled(3), r.top + kit::scaled(1) + std::ceil(fh.ascent)));
    }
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

void LoadView::SetUpperValue(float value)
{
    fUpperValue = value;
    if (Window() != NULL)
        Draw(Bounds());
}

void LoadView::Draw(BRect update)
{
    // At a scale factor of 2 (p = 2) each value is two columns wide and
    // every line two pixels thick; the grid stays square.
    const int32 p = _Pixel();
    BRect bounds = Bounds();
    const int32 R = (int32)bounds.right, B = (int32)bounds.bottom, T = 0;
    ResizeHistory(R / p + 1);
    const int32 H = B - T + 1;
    // A tenth of the height, counted in values: 200 pixels at p = 2 give 10 values of 2 pixels, 20
    // pixels in all.
    const int32 S = (int32)std::floor((bounds.bottom - bounds.top) / 10 / p + 0.5);
    const int32 Y = (int32)((1 - fRefValue * fScale) * H + 0.45);
    const rgb_color black = {0, 0, 0, 255}, grid = {0, 128, 0, 255}, bar = {64, 255, 64, 255},
                    red = {255, 0, 0, 255}, alarmBar = {255, 72, 72, 255},
                    upper = {255, 200, 0, 255}, scene = {96, 160, 255, 255};
    const bool drawRef = fRefValue > 0 && fRefValue < 1;
    // The upper limit counts only above the threshold.
    const double upperScaled = (double)fUpperValue * fScale;
    const bool drawUpper = fUpperValue > fRefValue && upperScaled > 0 && upperScaled < 1;
    const int32 U = drawUpper ? (int32)((1 - upperScaled) * H + 0.45) : 0;
    const int32 tick = std::min<int32>(3 * p, H);
    // A horizontal line's rows from y (kept inside the view).
    auto row = [&](int32 x, int32 y, rgb_color c) {
        // The last place that fits is B - p + 1: with B = 99 and p = 2 a line at 99 moves to 98
        // and fills rows 98 and 99.
        int32 top = std::max(T, std::min(y, B - p + 1));
        AddLine(BPoint(x, top), BPoint(x, top + p - 1), c);
    };

    BeginLineArray((int32)((update.right - update.left + 1) * 16));
    for (int32 x = (int32)update.left; x <= (int32)update.right; x++) {
        // With R = 199 and p = 2, columns 199 and 198 show value 0 and column 197 shows value 1.
        int32 idx = (R - x) / p;
        float v = idx >= 0 && idx < fHistSize ? fHist[idx] : 0;
        double scaled = (double)v * fScale * H + 0.45;
        // Values beyond the top fill the column; keep the cast defined.
        int32 h = scaled >= H + 1 ? H + 1 : scaled > -1 ? (int32)scaled : 0;
        if (B - h >= T)
            AddLine(BPoint(x, T), BPoint(x, B - h), black);
        // S is 0 only below the layout's minimum height; then draw no
        // vertical grid lines rather than divide by it.
        if (S > 0 && (R / p - idx + fValueCount) % S == 0) {
            AddLine(BPoint(x, B), BPoint(x, T), grid);
        } else {
            for (int32 k = 0; k <= 10; k++)
                row(x, k * (B - T) / 10, grid);
        }
        uint8 mark = idx >= 0 && idx < fHistSize ? fMarks[idx] : (uint8)kNoMark;
        // Lines are painted in the order added: the bar covers the grid, the limit lines cross the
        // bar, and the tick comes last.
        if (h != 0)
            AddLine(BPoint(x, B), BPoint(x, B - h + 1), mark == kAlarmMark ? alarmBar : bar);
        if (drawRef)
            row(x, Y, red);
        if (drawUpper)
            row(x, U, upper);
        if (mark != kNoMark)
            AddLine(BPoint(x, T), BPoint(x, T + tick - 1), mark == kAlarmMark ? red : scene);
    }
    EndLineArray();
    _DrawNotes(update);
}
