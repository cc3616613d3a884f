// Kit-private: the drawing engine behind BView. It draws into a 32-bit
// buffer of words (blue in the low byte, then green, red, alpha; the alpha
// byte of every pixel written is 255) through a clipping region.
//
// Coordinates: every coordinate passed in is offset by the origin
// (SetOrigin) to give buffer coordinates; the clipping region is in buffer
// pixels and never offset. Rectangles are inclusive and cover pixel i when
// round(left) <= i <= round(right), round(v) = floor(v + 0.5) (Rect.h);
// points cover the pixel at (round(x), round(y)). Everything is clipped to
// the buffer and to the region.
//
// Not thread-safe: one painter per drawing thread or under the caller's
// lock. Fonts are shared safely.
#pragma once

#include <Bitmap.h>
#include <Font.h>
#include <GraphicsDefs.h>
#include <Region.h>

class Painter
{
public:
    Painter();
    Painter(void* bits, int32 width, int32 height, int32 bytesPerRow);

    // A new target lifts the clipping (whole buffer) and keeps the rest.
    void SetTarget(void* bits, int32 width, int32 height, int32 bytesPerRow);
    uint32* Bits() const { return fBits; }
    int32 Width() const { return fWidth; }
    int32 Height() const { return fHeight; }
    int32 BytesPerRow() const { return fBytesPerRow; }

    // NULL draws into the whole buffer. The region is copied.
    void SetClipping(const BRegion* region);
    // The effective clipping: the region given, limited to the buffer.
    const BRegion& Clipping() const { return fClip; }

    void SetOrigin(BPoint origin) { fOrigin = origin; }
    BPoint Origin() const { return fOrigin; }

    void SetHighColor(rgb_color c) { fHigh = c; }
    void SetLowColor(rgb_color c) { fLow = c; }
    rgb_color HighColor() const { return fHigh; }
    rgb_color LowColor() const { return fLow; }
    // B_OP_COPY writes colours as they are; B_OP_OVER skips the low colour
    // of patterns and transparent bitmap pixels; B_OP_ALPHA blends by the
    // colour's (or the bitmap pixel's) alpha. B_OP_INVERT inverts what it
    // covers. Other modes draw like B_OP_COPY.
    void SetDrawingMode(drawing_mode mode) { fMode = mode; }
    drawing_mode DrawingMode() const { return fMode; }
    // Width of stroked lines and outlines (rounded, at least 1). Wider pens
    // are square brushes centred on the line.
    void SetPenSize(float size);
    float PenSize() const { return (float)fPen; }

    // Solid shapes in one colour.
    void FillRect(BRect rect, rgb_color color);
    void FillRegion(const BRegion& region, rgb_color color);
    void StrokeRect(BRect rect, rgb_color color);
    // One pixel wide, both end points included.
    void StrokeLine(BPoint a, BPoint b, rgb_color color);
    void StrokePoint(BPoint p, rgb_color color);
    void FillEllipse(BRect rect, rgb_color color);
    void StrokeEllipse(BRect rect, rgb_color color);
    void FillRoundRect(BRect rect, float xRadius, float yRadius, rgb_color color);
    void StrokeRoundRect(BRect rect, float xRadius, float yRadius, rgb_color color);
    // Pixels whose centres lie inside or on the edge of the triangle.
    void FillTriangle(BPoint a, BPoint b, BPoint c, rgb_color color);
    void InvertRect(BRect rect);

    // The same with a pattern of the high and low colours.
    void FillRect(BRect rect, const pattern& p);
    void StrokeRect(BRect rect, const pattern& p);
    void StrokeLine(BPoint a, BPoint b, const pattern& p);

    // Draws anti-aliased text with its baseline's left end at baseline;
    // returns the advance (the string's width). length < 0: up to the NUL.
    float DrawString(const char* utf8, BPoint baseline, const BFont& font, rgb_color color,
                     int32 length = -1);

    // Draws the part src of bitmap (bitmap coordinates) into dst. Unscaled
    // when both cover the same number of pixels; otherwise scaled, bilinear
    // for 32-bit bitmaps (pixel centres mapped onto pixel centres, edges
    // clamped) and nearest for 8-bit ones.
    void DrawBitmap(const BBitmap* bitmap, BRect src, BRect dst);
    void DrawBitmap(const BBitmap* bitmap, BPoint where);
    // Fills area with copies of bitmap, one of them with its top left at
    // origin.
    void TileBitmap(const BBitmap* bitmap, BRect area, BPoint origin);

    // Copies the pixels of src to dst (same size; when sizes differ the
    // smaller extent is used), correct when they overlap. Only dst is
    // clipped; parts of src outside the buffer leave dst as it was.
    void CopyBits(BRect src, BRect dst);

private:
    struct IRect {
        int32 left, top, right, bottom;
    };
    IRect ToBuffer(BRect r) const;
    int32 BufX(float x) const;
    int32 BufY(float y) const;
    void FillSpan(int32 x0, int32 x1, int32 y, uint32 pixel, uint8 alpha);
    void FillIRect(const IRect& r, rgb_color color);
    void FillIRectPattern(const IRect& r, const pattern& p);
    void PlotClipped(int32 x, int32 y, rgb_color color);
    void PlotPattern(int32 x, int32 y, const pattern& p);
    template <typename Plot> void WalkLine(int32 x0, int32 y0, int32 x1, int32 y1, Plot plot);
    template <typename Span> void FillSpans(int32 top, int32 bottom, Span span, rgb_color color);
    template <typename Span> void StrokeSpans(int32 top, int32 bottom, Span span, rgb_color color);
    void DrawScaled32(const BBitmap* bitmap, const IRect& s, const IRect& d);
    void DrawScaled8(const BBitmap* bitmap, const IRect& s, const IRect& d);
    void DrawUnscaled(const BBitmap* bitmap, const IRect& s, int32 dx, int32 dy);

    uint32* fBits;
    int32 fWidth;
    int32 fHeight;
    int32 fBytesPerRow;
    BRegion fClip;
    BPoint fOrigin;
    rgb_color fHigh;
    rgb_color fLow;
    drawing_mode fMode;
    int32 fPen;
};
