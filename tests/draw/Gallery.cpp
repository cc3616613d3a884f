// Writes a picture of what the painter draws, for a person to look at:
//   draw_gallery [out.png]   (default: gallery.png in the build folder)
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <InterfaceDefs.h>
#include <Painter.h>
#include <PngWriter.h>

namespace
{

// Colour map indices, one for each fire level from 0 to 21. The bitmap in main that shows them is
// 22 pixels wide to match.
const int kFire[22] = {0,   51,  50,  49, 48,  47,  46,  45,  44,  43,  42,
                       157, 157, 125, 93, 249, 250, 251, 252, 253, 254, 31};

// Seven rows of six colour map indices. The arrow bitmap in main has the same size, so change both
// together.
const unsigned char kLeftArrow[7][6] = {
    {0x00, 0x00, 0x00, 0x1f, 0x1f, 0x1f}, {0x00, 0x00, 0x1f, 0x18, 0x18, 0x10},
    {0x00, 0x1f, 0x18, 0x18, 0x18, 0x10}, {0x1f, 0x18, 0x18, 0x18, 0x18, 0x10},
    {0x00, 0x10, 0x18, 0x18, 0x18, 0x10}, {0x00, 0x00, 0x10, 0x18, 0x18, 0x10},
    {0x00, 0x00, 0x00, 0x10, 0x10, 0x10}};

// A photo-like test image: sky, sun, hills, a house with sharp edges.
BBitmap* make_photo(int32 w, int32 h)
{
    // The caller owns the bitmap and must delete it. BRect edges are inclusive, hence w - 1 and h
    // - 1.
    BBitmap* b = new BBitmap(BRect(0, 0, w - 1, h - 1), B_RGB32);
    uint32* p = (uint32*)b->Bits();
    for (int32 y = 0; y < h; y++)
        for (int32 x = 0; x < w; x++) {
            // Positions are fractions of the size, so the same scene comes out at any resolution.
            // The layers below overwrite one another in order: sky, sun, hills, house, window.
            double fx = (double)x / w, fy = (double)y / h;
            double r = 90 + 100 * fy, g = 140 + 80 * fy, bl = 230 - 30 * fy; // sky
            double sun = std::hypot(fx - 0.75, fy - 0.25);
            if (sun < 0.09) {
                r = 255;
                g = 230;
                bl = 120;
            } else if (sun < 0.14) {
                // The glow blends from the sun's edge into the sky: t is 0 at distance 0.09 and 1
                // at 0.14, so at 0.115 both colours count half.
                double t = (sun - 0.09) / 0.05;
                r = r * t + 255 * (1 - t);
                g = g * t + 230 * (1 - t);
                bl = bl * t + 160 * (1 - t);
            }
            // The ridge stays between 0.50 and 0.74 of the height. fy grows downwards, so a larger
            // fy is below the ridge and belongs to the hill.
            double hill = 0.62 + 0.08 * std::sin(fx * 9.0) + 0.04 * std::sin(fx * 23.0 + 1.0);
            if (fy > hill) {
                // Ranges from 0.5 to 1.0, which keeps the hill colours positive.
                double shade = 0.75 + 0.25 * std::sin(fx * 40.0 + fy * 30.0);
                r = 40 * shade + 30 * fy;
                g = (110 + 60 * (1 - fy)) * shade;
                bl = 30 * shade;
            }
            if (fx > 0.18 && fx < 0.38 && fy > 0.45 && fy < 0.75) { // house
                r = 200;
                g = 60;
                bl = 40;
                if (fx > 0.24 && fx < 0.30 && fy > 0.52 && fy < 0.62) {
                    r = 250;
                    g = 240;
                    bl = 180;
                }
            }
            // Each channel stays within 0 to 255 in every layer, so the shifted values cannot
            // spill into their neighbours. The index y * w + x relies on rows of exactly w * 4
            // bytes.
            p[(size_t)y * w + x] = 0xff000000u | (uint32)r << 16 | (uint32)g << 8 | (uint32)bl;
        }
    return b;
}

rgb_color c(uint8 r, uint8 g, uint8 b)
{
    return make_color(r, g, b);
}

// Draws a one-pixel frame, with tl on the left and top and br on the right and bottom. Each line
// leaves out corners already drawn, so no pixel is painted twice: a 4 x 4 frame takes 4 + 3 + 3 +
// 2 = 12 pixels. The top right and bottom left corners get tl.
void bevel(Painter& p, BRect r, rgb_color tl, rgb_color br)
{
    p.StrokeLine(BPoint(r.left, r.bottom), BPoint(r.left, r.top), tl);
    p.StrokeLine(BPoint(r.left + 1, r.top), BPoint(r.right, r.top), tl);
    p.StrokeLine(BPoint(r.right, r.top + 1), BPoint(r.right, r.bottom), br);
    p.StrokeLine(BPoint(r.right - 1, r.bottom), BPoint(r.left + 1, r.bottom), br);
}

} // namespace

int main(int argc, char** argv)
{
    std::string out = argc > 1 ? argv[1] : std::string(QV_BUILD_DIR) + "/gallery.png";
    const int32 W = 820, H = 620;
    // The painter draws straight into this buffer, which is later handed to the PNG writer, so it
    // must outlive both uses. Rows are W * 4 bytes with no padding.
    std::vector<uint32> pixels((size_t)W * H);
    Painter p(pixels.data(), W, H, W * 4);
    rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
    rgb_color black = c(0, 0, 0);
    p.FillRect(BRect(0, 0, W - 1, H - 1), panel);

    // Text in both fonts and a few sizes.
    font_height fh;
    be_plain_font->GetHeight(&fh);
    p.DrawString("Quorvel \xe2\x80\x94 plain 12: Fetching bitmap\xe2\x80\xa6 Ok 1234/5678",
                 BPoint(10, 20), *be_plain_font, black);
    p.DrawString("Bold 12: ALARM! Settings Proxy Save frame", BPoint(10, 38), *be_bold_font, black);
    p.DrawString("Fixed 12: 0123456789 iiiii WWWWW", BPoint(10, 56), *be_fixed_font, black);
    BFont big(be_plain_font);
    big.SetSize(24);
    p.DrawString("Plain 24 gy\xc3\xa9", BPoint(10, 88), big, c(30, 60, 160));
    BFont bigBold(be_bold_font);
    bigBold.SetSize(20);
    p.FillRect(BRect(205, 66, 400, 94), c(40, 40, 40));
    p.DrawString("Bold 20 on dark", BPoint(210, 88), bigBold, c(255, 255, 255));
    // The text box of a string: baseline and advance marked.
    float adv = be_plain_font->StringWidth("Measured width");
    p.DrawString("Measured width", BPoint(420, 88), *be_plain_font, black);
    // The last column is adv - 1 because both ends of a line are drawn. Row 89 is just below the
    // baseline at 88.
    p.StrokeLine(BPoint(420, 89), BPoint(420 + adv - 1, 89), c(255, 0, 0));
    p.StrokeLine(BPoint(420, 88 - fh.ascent), BPoint(420 + adv - 1, 88 - fh.ascent), c(0, 160, 0));

    // Bevelled frames in the tints of the panel colour (sunken well, raised).
    BRect well(10, 105, 260, 300);
    bevel(p, well, tint_color(panel, B_DARKEN_1_TINT), tint_color(panel, B_LIGHTEN_MAX_TINT));
    // The second frame lies one pixel further in, and the photo below is inset by two, so it does
    // not cover either frame.
    bevel(p, well.InsetByCopy(1, 1), tint_color(panel, B_DARKEN_4_TINT),
          tint_color(panel, B_NO_TINT));

    // A photo drawn scaled up (bilinear) into the well.
    BBitmap* photo = make_photo(96, 72);
    p.DrawBitmap(photo, photo->Bounds(), well.InsetByCopy(2, 2));
    // ... and the same photo at 1:1 and scaled down.
    BBitmap* large = make_photo(480, 360);
    p.DrawBitmap(photo, BPoint(270, 105));
    // 480 x 360 into 120 x 90, a reduction of 4 : 1.
    p.DrawBitmap(large, large->Bounds(), BRect(270, 185, 389, 274));
    // The 120 x 90 part is shown at 240 x 180, twice its size.
    p.DrawBitmap(large, BRect(100, 150, 219, 239), BRect(400, 105, 639, 284)); // zoomed part

    // A zone plate reduced 3 : 1: fine rings must fade to grey, not alias.
    BBitmap zone(BRect(0, 0, 479, 299), B_RGB32);
    for (int y = 0; y < 300; y++)
        for (int x = 0; x < 480; x++) {
            // The rings get finer outwards: the phase grows by about 2 * pi * r / 480 per pixel,
            // which at r = 240, the left and right edges, is half a wave per pixel, the finest a
            // bitmap can hold.
            double r2 = (x - 240.0) * (x - 240.0) + (y - 150.0) * (y - 150.0);
            // Maps the cosine's -1 to 1 onto grey levels 0 to 255.
            uint32 v = (uint32)(127.5 + 127.5 * std::cos(r2 * M_PI / 480.0));
            ((uint32*)zone.Bits())[y * 480 + x] = 0xff000000u | v << 16 | v << 8 | v;
        }
    p.DrawBitmap(&zone, zone.Bounds(), BRect(650, 490, 809, 589));
    p.DrawString("zone plate 3:1", BPoint(650, 606), *be_plain_font, black);

    // A strip chart like the change graph.
    BRect graph(650, 105, 809, 204);
    p.FillRect(graph, black);
    for (int x = 0; x <= 159; x++) {
        // Stays between 0.05 and 0.95: a wave of 0.3 plus or minus 0.25, with a spike of 0.4 at
        // every 37th column.
        float v = 0.3f + 0.25f * std::sin(x / 9.0f) + (x % 37 == 0 ? 0.4f : 0.0f);
        int h = (int)(v * 100 + 0.45f);
        int X = 650 + x;
        // Every tenth column gets a full grid line, the others 11 dots that form the horizontal
        // grid. The integer division puts the dots at rows 105, 114, 124 and so on to 204.
        if (x % 10 == 0)
            p.StrokeLine(BPoint(X, 105), BPoint(X, 204), c(0, 128, 0));
        else
            for (int k = 0; k <= 10; k++)
                p.StrokePoint(BPoint(X, 105 + k * 99 / 10), c(0, 128, 0));
        // The bar is exactly h pixels high, both ends included: at x = 0, h is 70 and the bar
        // covers rows 204 up to 135. The limit of 100 is the height of the graph.
        if (h > 0)
            p.StrokeLine(BPoint(X, 204), BPoint(X, 204 - std::min(h, 100) + 1), c(64, 255, 64));
        // Drawn after the bar, so the red line stays visible across it.
        p.StrokePoint(BPoint(X, 105 + 40), c(255, 0, 0));
    }

    // Lines: a fan of Bresenham lines and a rectangle outline.
    for (int i = 0; i <= 16; i++) {
        // Steps from 0 to 90 degrees in 16 parts. The sine is subtracted because y grows
        // downwards, so the fan opens upwards.
        double a = i * M_PI / 32;
        p.StrokeLine(BPoint(660, 300), BPoint(660 + 140 * std::cos(a), 300 - 85 * std::sin(a)),
                     c(0, 0, 0));
    }
    p.StrokeRect(BRect(650, 215, 809, 305), c(0, 0, 160));
    // Shapes: ellipses, a round rectangle, a triangle, a wide pen.
    p.FillEllipse(BRect(440, 490, 470, 580), c(255, 140, 0));
    p.StrokeEllipse(BRect(440, 490, 470, 580), black);
    p.StrokeEllipse(BRect(480, 490, 510, 520), c(160, 0, 160));
    p.FillRoundRect(BRect(480, 530, 560, 580), 8, 8, c(152, 152, 255));
    p.StrokeRoundRect(BRect(480, 530, 560, 580), 8, 8, c(0, 0, 120));
    p.FillTriangle(BPoint(570, 580), BPoint(630, 580), BPoint(600, 490), c(0, 150, 80));
    p.SetPenSize(3);
    p.StrokeLine(BPoint(520, 495), BPoint(560, 520), c(200, 0, 0));
    // The pen size is kept by the painter, so it is put back for whatever is stroked later.
    p.SetPenSize(1);

    // All 256 system colours, a 16 x 16 CMAP8 bitmap scaled up (nearest).
    BBitmap ramp(BRect(0, 0, 15, 15), B_CMAP8);
    uint8* bits = (uint8*)ramp.Bits();
    for (int i = 0; i < 256; i++)
        bits[(i / 16) * ramp.BytesPerRow() + i % 16] = (uint8)i;
    // Each index becomes a 16 x 16 cell: 37 is row 2, column 5, and covers x 90 to 105 and y 352
    // to 367.
    BRect cmap(10, 320, 10 + 16 * 16 - 1, 320 + 16 * 16 - 1);
    p.DrawBitmap(&ramp, ramp.Bounds(), cmap);
    p.DrawString("B_CMAP8 index = 16 * row + column", BPoint(10, 592), *be_plain_font, black);

    // The fire ramp, level 0 to 21.
    BBitmap fire(BRect(0, 0, 21, 0), B_CMAP8);
    for (int i = 0; i < 22; i++)
        ((uint8*)fire.Bits())[i] = (uint8)kFire[i];
    p.DrawBitmap(&fire, fire.Bounds(), BRect(290, 320, 290 + 22 * 14 - 1, 345));
    p.DrawString("fire levels 0 \xe2\x80\xa6 21", BPoint(290, 362), *be_plain_font, black);

    // Marching ants: the 4 x 4 pattern tiled over strips, and the arrow.
    BBitmap ants(BRect(0, 0, 3, 3), B_CMAP8);
    // Testing bit 1 of x ^ y gives a checkerboard of 2 x 2 blocks: (0, 0) and (2, 2) get 31, (2,
    // 0) and (0, 2) get 0.
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            ((uint8*)ants.Bits())[y * ants.BytesPerRow() + x] = ((x ^ y) & 2) ? 0 : 31;
    // This strip is one pixel high and the next one pixel wide. They share an anchor, so the
    // pattern agrees at the corner where they meet.
    p.TileBitmap(&ants, BRect(290, 380, 560, 380), BPoint(290, 380));
    p.TileBitmap(&ants, BRect(290, 380, 290, 470), BPoint(290, 380));
    p.TileBitmap(&ants, BRect(300, 390, 420, 470), BPoint(300, 390));
    BBitmap arrow(BRect(0, 0, 5, 6), B_CMAP8);
    // Rows of a B_CMAP8 bitmap may be padded, so each row is found through BytesPerRow() and not
    // through the width of 6.
    for (int y = 0; y < 7; y++)
        for (int x = 0; x < 6; x++)
            ((uint8*)arrow.Bits())[y * arrow.BytesPerRow() + x] = kLeftArrow[y][x];
    p.FillRect(BRect(440, 390, 445, 470), black);
    p.DrawBitmap(&arrow, BPoint(440, 420));
    p.DrawBitmap(&arrow, arrow.Bounds(), BRect(460, 390, 460 + 6 * 8 - 1, 390 + 7 * 8 - 1));

    // Clipping: text and a fill through a region with a hole.
    BRegion clip(BRect(580, 380, 800, 470));
    clip.Exclude(BRect(640, 400, 740, 450));
    p.SetClipping(&clip);
    // Reaches past the region on all four sides, so each visible edge, and the hole, is the work
    // of the clipping.
    p.FillRect(BRect(560, 370, 810, 480), c(120, 170, 230));
    p.DrawString("clipped by a region with a hole", BPoint(585, 430), *be_bold_font, black);
    p.SetClipping(nullptr);

    status_t st = WritePngFile(out.c_str(), pixels.data(), W, H, W * 4);
    // Freed before the result is looked at, so the failure path releases the photos too.
    delete photo;
    delete large;
    if (st != B_OK) {
        fprintf(stderr, "draw_gallery: could not write %s\n", out.c_str());
        return 1;
    }
    printf("%s\n", out.c_str());
    return 0;
}
