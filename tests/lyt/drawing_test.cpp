// What the library's own views paint, read back from the headless window:
// the progress bar's partial repaint, the frame borders and the lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <TestDisplay.h>
#include <Window.h>

#include "LytFrame.h"
#include "LytLine.h"
#include "LytProgressBar.h"
#include "LytSplit.h"
#include "LytTestObjects.h"
#include "LytWindow.h"

using lyt::MinMax2;

namespace
{

// kEmpty is computed from kPanel at program start, and constants in one file are initialised from
// top to bottom, so kPanel has to stay above it.
const rgb_color kPanel = ui_color(B_PANEL_BACKGROUND_COLOR);
const rgb_color kProgress = make_color(152, 152, 255);
const rgb_color kEmpty = tint_color(kPanel, B_DARKEN_4_TINT);
const rgb_color kGreen = make_color(0, 200, 0);

// Alpha is left out, so a pixel read back matches a computed colour on its red, green and blue
// alone.
bool SameRgb(rgb_color a, rgb_color b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

std::string Hex(rgb_color c)
{
    char s[16];
    snprintf(s, sizeof s, "%02x%02x%02x", c.red, c.green, c.blue);
    return s;
}

// One letter per column of a row: P progress, E empty, G green, . other.
std::string Columns(BWindow* w, int y, int from, int to)
{
    // Both ends are included: 2 to 62 gives 61 letters.
    std::string s;
    for (int x = from; x <= to; x++) {
        rgb_color c = kit::window_pixel(w, x, y);
        s += SameRgb(c, kProgress) ? 'P'
             : SameRgb(c, kEmpty)  ? 'E'
             : SameRgb(c, kGreen)  ? 'G'
                                   : '.';
    }
    return s;
}

std::string Cols(char c, int n)
{
    return std::string(size_t(n), c);
}

class TestWindow : public lyt::Window
{
public:
    TestWindow()
        : lyt::Window(BRect(100, 100, 299, 199), "draw", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL,
                      B_NOT_ZOOMABLE | B_ASYNCHRONOUS_CONTROLS, B_CURRENT_WORKSPACE)
    {
    }
};

class LytDrawingTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { kit::use_headless_display(1920, 1080); }
    void SetUp() override
    {
        fWindow = new TestWindow;
        fRow = new lyt::HSplit;
        // With no inner space the first child starts at (0, 0) and its neighbours touch, which the
        // fixed pixel positions in the tests count on.
        fRow->SetInner(0);
    }
    void Start()
    {
        fWindow->AddObject(fRow);
        fWindow->Show();
        ASSERT_TRUE(kit::sync_window(fWindow));
    }
    void TearDown() override
    {
        // The picture has to be written while the window still exists. It is named after the
        // failed test, for example FrameBordersByStyle.png.
        if (HasFailure()) {
            std::string path = std::string(QV_BUILD_DIR) + "/" +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                               ".png";
            kit::write_window_png(fWindow, path.c_str());
        }
        // Quit() requires the lock and destroys the window with the views attached to it, so
        // fWindow is not usable afterwards.
        if (fWindow->Lock())
            fWindow->Quit();
    }
    TestWindow* fWindow;
    lyt::HSplit* fRow;
};

TEST_F(LytDrawingTest, ProgressBarRepaintsOnlyChangedColumns)
{
    lyt::ProgressBar* bar = new lyt::ProgressBar;
    bar->ForceWidth(64);
    bar->ForceHeight(12);
    fRow->AddObject(bar, 0x11, 1.0f);
    Start();
    // Held to the end of the test, the lock keeps the window's thread from running an update
    // between two checks, so the pixels show what the calls made here painted.
    ASSERT_TRUE(fWindow->Lock());
    ASSERT_EQ(bar->Frame(), BRect(0, 0, 63, 11));

    // 64 wide: 61 columns in the well, 2..62. 0.5 fills floor(30.5 + 0.49) = 30.
    bar->SetProgress(0.5f);
    // Columns 2..31 are filled and 32..62 empty: n filled columns end at column n + 1.
    EXPECT_EQ(Columns(fWindow, 5, 2, 62), Cols('P', 30) + Cols('E', 31));
    bar->SetProgress(1.0f);
    EXPECT_EQ(Columns(fWindow, 5, 2, 62), Cols('P', 61));
    // The frame of the well is untouched: shadow top, light right, black inner.
    EXPECT_TRUE(SameRgb(kit::window_pixel(fWindow, 10, 0), tint_color(kPanel, B_DARKEN_2_TINT)));
    EXPECT_TRUE(SameRgb(kit::window_pixel(fWindow, 63, 5), tint_color(kPanel, B_LIGHTEN_MAX_TINT)));
    EXPECT_TRUE(SameRgb(kit::window_pixel(fWindow, 10, 1), make_color(0, 0, 0)));
    EXPECT_TRUE(SameRgb(kit::window_pixel(fWindow, 1, 5), make_color(0, 0, 0)));

    // Brings the bar back to 30 columns before the green goes on, so the next repaints are
    // measured from there.
    bar->SetProgress(0.5f);
    // Paint the interior over, so that any repaint shows.
    bar->SetHighColor(kGreen);
    // A null region lifts any clipping set on the view; otherwise the fill could miss part of the
    // interior.
    bar->ConstrainClippingRegion(nullptr);
    bar->FillRect(BRect(2, 2, 62, 10));
    // 0.49 gives floor(29.89 + 0.49) = 30, the same count as 0.5, though the stored value still
    // changes.
    bar->SetProgress(0.49f); // still 30 columns: nothing drawn
    EXPECT_FLOAT_EQ(bar->GetProgress(), 0.49f);
    EXPECT_EQ(Columns(fWindow, 5, 2, 62), Cols('G', 61));

    // 0.6 fills 37: only columns old + 1 .. new + 1 (31..38) are painted.
    bar->SetProgress(0.6f);
    // Column 31 was the last of the 30 filled before and is painted again; 38 is the last of the
    // new 37. Columns 2..30 and 39..62 keep their green because the repaint did not reach them.
    EXPECT_EQ(Columns(fWindow, 5, 2, 62), Cols('G', 29) + Cols('P', 8) + Cols('G', 24));
    // Back to 0: columns 2..38 become empty, the rest is left alone.
    bar->SetProgress(0.0f);
    EXPECT_EQ(Columns(fWindow, 5, 2, 62), Cols('E', 37) + Cols('G', 24));
    // The repaint stays inside the well's rows.
    EXPECT_TRUE(SameRgb(kit::window_pixel(fWindow, 20, 1), make_color(0, 0, 0)));
    EXPECT_TRUE(
        SameRgb(kit::window_pixel(fWindow, 20, 11), tint_color(kPanel, B_LIGHTEN_MAX_TINT)));

    // A full redraw shows the stored value again.
    bar->Draw(bar->Bounds());
    EXPECT_EQ(Columns(fWindow, 5, 2, 62), Cols('E', 61));
    fWindow->Unlock();
}

TEST_F(LytDrawingTest, ProgressBarColourAndClamping)
{
    lyt::ProgressBar* bar = new lyt::ProgressBar;
    bar->ForceWidth(64);
    bar->ForceHeight(12);
    fRow->AddObject(bar, 0x11, 1.0f);
    Start();
    ASSERT_TRUE(fWindow->Lock());
    bar->SetProgress(7.0f);
    EXPECT_EQ(bar->GetProgress(), 1.0f);
    bar->SetProgress(-1.0f);
    EXPECT_EQ(bar->GetProgress(), 0.0f);
    bar->SetProgress(0.5f);

    // A new colour shows at the next update, not at once.
    rgb_color red = make_color(255, 0, 0);
    bar->SetProgressColor(red);
    // These columns were painted in the old colour by SetProgress(0.5f), and setting the colour
    // leaves them as they are.
    EXPECT_EQ(Columns(fWindow, 5, 2, 4), "PPP");
    // The window's thread needs the lock to draw, so it is released before the wait and taken
    // again to read pixels.
    fWindow->Unlock();
    ASSERT_TRUE(kit::sync_window(fWindow));
    ASSERT_TRUE(fWindow->Lock());
    EXPECT_TRUE(SameRgb(kit::window_pixel(fWindow, 2, 5), red));
    EXPECT_TRUE(SameRgb(kit::window_pixel(fWindow, 31, 5), red));
    EXPECT_TRUE(SameRgb(kit::window_pixel(fWindow, 32, 5), kEmpty));
    fWindow->Unlock();

    // Detached, every value is stored and shown when drawn again.
    lyt::ProgressBar loose;
    loose.SetProgress(0.25f);
    loose.SetProgress(2.0f);
    EXPECT_EQ(loose.GetProgress(), 1.0f);
    // Comparisons with NaN are false, so a clamp made of two plain comparisons could let it
    // through; the bar has to store 0 for it.
    float nan = std::numeric_limits<float>::quiet_NaN();
    loose.SetProgress(nan);
    EXPECT_EQ(loose.GetProgress(), 0.0f) << "a NaN never reaches the column arithmetic";
}

TEST_F(LytDrawingTest, FrameBordersByStyle)
{
    struct Row {
        int style;
        // Style 0 has tl = 1, B_DARKEN_3_TINT, and br = 0, B_LIGHTEN_MAX_TINT: dark at the top
        // left, light at the bottom right. Style 1 swaps them. Styles 2 and 3 mirror each other in
        // the same way, with a second line inside.
        int tl, br, innerTl, innerBr; // indices into the frame colours, -1: none
    } table[] = {{0, 1, 0, -1, -1}, {1, 0, 1, -1, -1}, {2, 3, 2, 5, 4}, {3, 2, 3, 4, 5}};
    const float tints[6] = {B_LIGHTEN_MAX_TINT, B_DARKEN_3_TINT, B_LIGHTEN_MAX_TINT,
                            B_DARKEN_1_TINT,    B_NO_TINT,       B_DARKEN_4_TINT};
    lyt::Frame* frames[4];
    for (int i = 0; i < 4; i++) {
        frames[i] = new lyt::Frame(static_cast<lyt::Frame::style>(table[i].style));
        // All four limits are 20, which makes each side long enough that samples 5 pixels along it
        // are clear of the corners.
        lyttest::Leaf* inside = new lyttest::Leaf(MinMax2(20, 20, 20, 20));
        frames[i]->AddObject(inside);
        fRow->AddObject(frames[i], 0x11, 1.0f);
    }
    Start();
    ASSERT_TRUE(fWindow->Lock());
    for (int i = 0; i < 4; i++) {
        BRect f = static_cast<BView*>(frames[i])->Frame(); // Frame() names the class here
        int l = int(f.left), t = int(f.top), r = int(f.right), b = int(f.bottom);
        auto tint = [&](int k) { return tint_color(kPanel, tints[k]); };
        SCOPED_TRACE("style " + std::to_string(table[i].style));
        EXPECT_EQ(Hex(kit::window_pixel(fWindow, l, t + 5)), Hex(tint(table[i].tl)));
        EXPECT_EQ(Hex(kit::window_pixel(fWindow, l + 5, t)), Hex(tint(table[i].tl)));
        EXPECT_EQ(Hex(kit::window_pixel(fWindow, r, t + 5)), Hex(tint(table[i].br)));
        EXPECT_EQ(Hex(kit::window_pixel(fWindow, l + 5, b)), Hex(tint(table[i].br)));
        // A row without an inner line holds -1, which must not reach tints as an index.
        if (table[i].innerTl >= 0) {
            EXPECT_EQ(Hex(kit::window_pixel(fWindow, l + 1, t + 5)), Hex(tint(table[i].innerTl)));
            EXPECT_EQ(Hex(kit::window_pixel(fWindow, r - 1, t + 5)), Hex(tint(table[i].innerBr)));
            EXPECT_EQ(Hex(kit::window_pixel(fWindow, l + 5, b - 1)), Hex(tint(table[i].innerBr)));
        }
    }
    fWindow->Unlock();
}

TEST_F(LytDrawingTest, VerticalLinesLightAndDark)
{
    lyt::VLine* raised = new lyt::VLine(lyt::VLine::RAISED);
    lyt::VLine* groove = new lyt::VLine(lyt::VLine::GROOVE);
    lyt::HLine* hline = new lyt::HLine(lyt::HLine::RAISED);
    hline->ForceWidth(30);
    fRow->AddObject(raised);
    fRow->AddObject(groove);
    // In a column of its own, so that its fixed height does not fix the row's.
    lyt::VSplit* column = new lyt::VSplit;
    column->AddObject(hline, 0x11, 1.0f);
    column->AddObject(new lyttest::Leaf);
    fRow->AddObject(column);
    Start();
    ASSERT_TRUE(fWindow->Lock());
    rgb_color light = tint_color(kPanel, B_LIGHTEN_MAX_TINT);
    rgb_color dark = tint_color(kPanel, B_DARKEN_3_TINT);
    ASSERT_EQ(raised->Frame(), BRect(0, 0, 1, 99));
    // Each vertical line is two pixels wide and they touch: raised takes x = 0 and 1, light then
    // dark, groove x = 2 and 3, dark then light.
    EXPECT_EQ(Hex(kit::window_pixel(fWindow, 0, 50)), Hex(light));
    EXPECT_EQ(Hex(kit::window_pixel(fWindow, 1, 50)), Hex(dark));
    EXPECT_EQ(Hex(kit::window_pixel(fWindow, 2, 50)), Hex(dark));
    EXPECT_EQ(Hex(kit::window_pixel(fWindow, 3, 50)), Hex(light));
    // Frame() is in the column's coordinates, so the line covers window x 4..33 and the samples at
    // x = 10 fall on it.
    ASSERT_EQ(hline->Frame(), BRect(0, 0, 29, 1)); // in the column at x = 4
    EXPECT_EQ(Hex(kit::window_pixel(fWindow, 10, 0)), Hex(light));
    EXPECT_EQ(Hex(kit::window_pixel(fWindow, 10, 1)), Hex(dark));
    fWindow->Unlock();
}

} // namespace
