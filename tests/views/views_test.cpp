// The image view and the change graph in a headless window, driven by
// injected mouse events and checked pixel by pixel.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <Bitmap.h>
#include <ScaleFactor.h>
#include <TestDisplay.h>
#include <Message.h>
#include <Window.h>

#include "LoadView.h"
#include "MiniSlider.h"
#include "PictureFit.h"
#include "SelectionBitmapView.h"

namespace {

const BPoint kAt(50, 40);

int luminance(rgb_color c) { return (c.red * 3 + c.green * 6 + c.blue) / 10; }

bool Same(rgb_color a, rgb_color b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

vesk::AutoPtr<BBitmap> Frame(int32 w, int32 h, uint32 pixel)
{
    BBitmap* b = new BBitmap(BRect(0, 0, w - 1, h - 1), B_RGB32);
    for (int32 y = 0; y < h; y++) {
        uint32* row = (uint32*)((uint8*)b->Bits() + y * b->BytesPerRow());
        for (int32 x = 0; x < w; x++)
            row[x] = pixel;
    }
    return vesk::AutoPtr<BBitmap>(b);
}

class ViewsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kit::use_headless_display(1024, 768); }

    // A window holding one view placed at (0, 0) with the given size.
    void Show(BView* view, int32 w, int32 h)
    {
        fWindow = new BWindow(BRect(kAt.x, kAt.y, kAt.x + w - 1, kAt.y + h - 1), "views",
                              B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0);
        view->ResizeTo(w - 1, h - 1);
        fWindow->AddChild(view);
        fWindow->Show();
        ASSERT_TRUE(kit::sync_window(fWindow));
    }
    void Sync() { ASSERT_TRUE(kit::sync_window(fWindow)); }
    void ResizeGraph(BView* v, float right)
    {
        fWindow->Lock();
        fWindow->ResizeTo(right, fWindow->Bounds().Height());
        v->ResizeTo(right, v->Bounds().Height());
        fWindow->Unlock();
        Sync();
    }
    BPoint At(float x, float y) { return BPoint(kAt.x + x, kAt.y + y); }
    rgb_color Pixel(int32 x, int32 y) { return kit::window_pixel(fWindow, x, y); }

    void TearDown() override
    {
        if (fWindow == NULL)
            return;
        if (HasFailure()) {
            std::string path = std::string(QV_BUILD_DIR) + "/views_test_" +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                               ".png";
            kit::write_window_png(fWindow, path.c_str());
        }
        if (fWindow->Lock())
            fWindow->Quit();
    }

    BWindow* fWindow = NULL;
};

} // namespace

TEST_F(ViewsTest, DragSelectsInBitmapPixelsAndReportsOnlyAfterRelease)
{
    auto* view = new SelectionBitmapView(true);
    Show(view, 320, 240);
    fWindow->Lock();
    view->SetBitmap(Frame(320, 240, 0xff808080));
    fWindow->Unlock();

    kit::inject_mouse_down(At(10, 20));
    kit::inject_mouse_move(At(20, 30));
    kit::inject_mouse_move(At(30, 50));
    Sync();
    fWindow->Lock();
    EXPECT_EQ(view->GetSelectionRect(), BRect(0, 0, -1, -1)); // still held
    fWindow->Unlock();
    kit::inject_mouse_up(At(30, 50));
    Sync();
    fWindow->Lock();
    EXPECT_EQ(view->GetSelectionRect(), BRect(10, 20, 29, 49));
    fWindow->Unlock();
    // The ants: the outline's top-left pixel is one of the two pattern colours.
    rgb_color c = Pixel(10, 20);
    EXPECT_TRUE(Same(c, system_colors()->color_list[0]) ||
                Same(c, system_colors()->color_list[31]));
    EXPECT_TRUE(Same(Pixel(12, 22), make_color(0x80, 0x80, 0x80)));

    // Dragging past the edge stops at W - 1 and H - 1: moves outside the
    // view keep arriving while the button is held.
    kit::inject_mouse_down(At(300, 200));
    kit::inject_mouse_move(At(600, 500));
    kit::inject_mouse_up(At(600, 500));
    Sync();
    fWindow->Lock();
    EXPECT_EQ(view->GetSelectionRect(), BRect(300, 200, 318, 238));
    fWindow->Unlock();

    // A press on an outline strip starts a new selection there.
    kit::inject_mouse_down(At(300, 220));
    kit::inject_mouse_move(At(310, 230));
    kit::inject_mouse_up(At(310, 230));
    Sync();
    fWindow->Lock();
    EXPECT_EQ(view->GetSelectionRect(), BRect(300, 220, 309, 229));
    fWindow->Unlock();
}

TEST_F(ViewsTest, ZoomedViewShowsOnlyTheZoomRectAndIgnoresPresses)
{
    auto* view = new SelectionBitmapView(true);
    Show(view, 100, 100);
    BBitmap* two = new BBitmap(BRect(0, 0, 1, 0), B_RGB32);
    ((uint32*)two->Bits())[0] = 0xffff0000; // red
    ((uint32*)two->Bits())[1] = 0xff0000ff; // blue
    fWindow->Lock();
    view->SetBitmap(vesk::AutoPtr<BBitmap>(two));
    view->SetSelectionRect(BRect(0, 0, 0, 0));
    view->SetZoomRect(BRect(1, 0, 1, 0));
    fWindow->Unlock();
    Sync();
    EXPECT_TRUE(Same(Pixel(0, 0), make_color(0, 0, 255)));
    EXPECT_TRUE(Same(Pixel(99, 99), make_color(0, 0, 255)));

    kit::inject_mouse_down(At(10, 10));
    kit::inject_mouse_move(At(60, 60));
    kit::inject_mouse_up(At(60, 60));
    Sync();
    fWindow->Lock();
    EXPECT_EQ(view->GetSelectionRect(), BRect(0, 0, 0, 0));
    fWindow->Unlock();
}

// Where a picture lands in a view, and how view points map to its grid.
TEST(PictureFitTest, ScaledToFitWithAspectKeptAndCentred)
{
    struct Case {
        double pw, ph, vw, vh;
        BRect dest;
    } cases[] = {
        {320, 240, 320, 240, BRect(0, 0, 319, 239)},      // natural size: no bars
        {320, 240, 640, 480, BRect(0, 0, 639, 479)},      // twice as large
        {320, 240, 400, 200, BRect(66, 0, 332, 199)},     // bars left and right
        {1920, 1080, 400, 300, BRect(0, 37, 399, 261)},   // bars above and below
        {1, 10000, 100, 100, BRect(49, 0, 49, 99)},       // keeps one pixel across
        {10000, 1, 100, 100, BRect(0, 49, 99, 49)},
        {160.5, 120.25, 321, 241, BRect(0, 0, 320, 240)}, // a zoom step's fractions
    };
    for (const Case& c : cases) {
        PictureFit fit(c.pw, c.ph, c.vw, c.vh);
        EXPECT_EQ(fit.Dest(), c.dest) << c.pw << "x" << c.ph << " in " << c.vw << "x" << c.vh;
        // The bars and the picture cover the view once.
        BRect bars[4];
        int n = fit.Bars(bars);
        double area = (c.dest.Width() + 1) * (c.dest.Height() + 1);
        for (int i = 0; i < n; i++) {
            area += (bars[i].Width() + 1) * (bars[i].Height() + 1);
            EXPECT_FALSE(bars[i].Intersects(c.dest));
        }
        EXPECT_EQ(area, c.vw * c.vh) << c.pw << "x" << c.ph << " in " << c.vw << "x" << c.vh;
    }
    // Nothing to show: the whole view is one bar.
    for (auto size : {std::pair<double, double>{0, 240}, {320, -1}, {NAN, 240}}) {
        PictureFit fit(size.first, size.second, 100, 50);
        EXPECT_TRUE(fit.IsEmpty());
        EXPECT_FALSE(fit.Dest().IsValid());
        BRect bars[4];
        ASSERT_EQ(fit.Bars(bars), 1);
        EXPECT_EQ(bars[0], BRect(0, 0, 99, 49));
    }
}

TEST(PictureFitTest, ViewPointsAndGridLinesMapBothWays)
{
    // 320 x 240 in 400 x 200: the picture is 267 x 200 from column 66.
    PictureFit fit(320, 240, 400, 200);
    struct {
        BPoint view, grid;
    } points[] = {
        {BPoint(66, 0), BPoint(0, 0)},         // the picture's corner
        {BPoint(333, 200), BPoint(320, 240)},  // one past its last pixel
        {BPoint(199.5, 100), BPoint(160, 120)}, // the middle
        {BPoint(0, 100), BPoint(-79, 120)},    // on the left bar: outside the grid
        {BPoint(399, 0), BPoint(399, 0)},      // on the right bar
    };
    for (const auto& p : points)
        EXPECT_EQ(fit.ToGrid(p.view), p.grid) << p.view.x << "," << p.view.y;
    EXPECT_EQ(fit.ViewX(0), 66);
    EXPECT_EQ(fit.ViewX(160), 200);
    EXPECT_EQ(fit.ViewX(320), 333);
    EXPECT_EQ(fit.ViewY(240), 200);

    // Shown at its size or larger, every grid line comes back from its view
    // position, so a selection drawn where it is dragged stays put.
    for (double scale : {1.0, 1.5, 2.0, 3.7}) {
        PictureFit up(160, 90, 160 * scale + 40, 90 * scale);
        for (int g = 0; g <= 160; g++)
            ASSERT_EQ(up.ToGrid(BPoint(up.ViewX(g), 0)).x, g) << "scale " << scale;
        for (int g = 0; g <= 90; g++)
            ASSERT_EQ(up.ToGrid(BPoint(0, up.ViewY(g))).y, g) << "scale " << scale;
    }
}

TEST_F(ViewsTest, PictureIsLetterboxedAndSelectedInItsOwnPixels)
{
    // A 160 x 120 frame in a 400 x 240 view: twice its size, from column 40.
    auto* view = new SelectionBitmapView(true);
    Show(view, 400, 240);
    fWindow->Lock();
    view->SetBitmap(Frame(160, 120, 0xff808080));
    fWindow->Unlock();
    Sync();
    const rgb_color black = make_color(0, 0, 0), grey = make_color(0x80, 0x80, 0x80);
    EXPECT_TRUE(Same(Pixel(39, 100), black));
    EXPECT_TRUE(Same(Pixel(40, 100), grey));
    EXPECT_TRUE(Same(Pixel(359, 0), grey));
    EXPECT_TRUE(Same(Pixel(360, 239), black));

    // A drag on the scaled picture selects frame pixels.
    kit::inject_mouse_down(At(60, 40));
    kit::inject_mouse_move(At(100, 100));
    kit::inject_mouse_up(At(100, 100));
    Sync();
    fWindow->Lock();
    EXPECT_EQ(view->GetSelectionRect(), BRect(10, 20, 29, 49));
    fWindow->Unlock();
    // Its outline is drawn around those pixels as shown: columns 60 … 99.
    rgb_color c = Pixel(60, 40);
    EXPECT_TRUE(Same(c, system_colors()->color_list[0]) ||
                Same(c, system_colors()->color_list[31]));
    c = Pixel(99, 99);
    EXPECT_TRUE(Same(c, system_colors()->color_list[0]) ||
                Same(c, system_colors()->color_list[31]));
    EXPECT_TRUE(Same(Pixel(62, 42), grey));
    EXPECT_TRUE(Same(Pixel(100, 70), grey));

    // A press on the left bar starts at the picture's left edge.
    kit::inject_mouse_down(At(5, 5));
    kit::inject_mouse_move(At(100, 100));
    kit::inject_mouse_up(At(100, 100));
    Sync();
    fWindow->Lock();
    EXPECT_EQ(view->GetSelectionRect(), BRect(0, 3, 29, 49));
    // A larger view shows the same selection at the new scale.
    fWindow->ResizeTo(799, 479);
    view->ResizeTo(799, 479);
    EXPECT_EQ(view->GetSelectionRect(), BRect(0, 3, 29, 49));
    fWindow->Unlock();
    Sync();
    c = Pixel(80 + 4 * 30 - 1, 4 * 50 - 1); // the outline's far corner, four times the frame
    EXPECT_TRUE(Same(c, system_colors()->color_list[0]) ||
                Same(c, system_colors()->color_list[31]));
}

TEST_F(ViewsTest, ViewWithoutBitmapIsBlackAndSelectionFollowsNewFrameSize)
{
    auto* view = new SelectionBitmapView(true);
    Show(view, 64, 48);
    EXPECT_TRUE(Same(Pixel(0, 0), make_color(0, 0, 0)));
    EXPECT_TRUE(Same(Pixel(63, 47), make_color(0, 0, 0)));
    fWindow->Lock();
    view->SetBitmap(Frame(64, 48, 0xff00ff00));
    view->SetSelectionRect(BRect(10, 10, 50, 40));
    view->SetBitmap(Frame(20, 20, 0xff00ff00)); // a smaller frame clamps the selection
    EXPECT_EQ(view->GetSelectionRect(), BRect(10, 10, 18, 18));
    view->SetBitmap(vesk::AutoPtr<BBitmap>());
    EXPECT_EQ(view->GetSelectionRect(), BRect(0, 0, -1, -1));
    fWindow->Unlock();
}

TEST_F(ViewsTest, GraphRowsForAHundredPixelView)
{
    auto* graph = new LoadView();
    Show(graph, 100, 100);
    fWindow->Lock();
    graph->SetRefValue(0.25);
    // Two values, so that the newest column is not on a vertical grid line.
    graph->AddValue(0.5);
    graph->AddValue(0.5);
    fWindow->Unlock();
    Sync();
    const rgb_color black = make_color(0, 0, 0), grid = make_color(0, 128, 0),
                    bar = make_color(64, 255, 64), red = make_color(255, 0, 0);
    // The newest value is the rightmost column: black above, the bar below
    // (the bar covers the grid), the red reference point at row 75 over it.
    const int32 x = 99;
    for (int32 y = 0; y < 100; y++) {
        bool gridRow = y == 0 || (y % 10 == 9);
        rgb_color want = y == 75 ? red : y >= 50 ? bar : gridRow ? grid : black;
        if (!Same(Pixel(x, y), want)) {
            ADD_FAILURE() << "row " << y;
            break;
        }
    }
    // An older column holds 0: black with grid points and the reference.
    EXPECT_TRUE(Same(Pixel(50, 49), grid));
    EXPECT_TRUE(Same(Pixel(50, 48), black));
    EXPECT_TRUE(Same(Pixel(50, 75), red));
    EXPECT_TRUE(Same(Pixel(50, 98), black));
}

TEST_F(ViewsTest, GraphScrollsAndKeepsValuesAcrossAShrink)
{
    auto* graph = new LoadView();
    Show(graph, 40, 30);
    fWindow->Lock();
    for (int i = 1; i <= 5; i++)
        graph->AddValue(i / 10.0f);
    // Column R - k shows the value added k calls before the latest.
    EXPECT_FLOAT_EQ(graph->HistoryAt(0), 0.5f);
    EXPECT_FLOAT_EQ(graph->HistoryAt(4), 0.1f);
    fWindow->Unlock();
    ResizeGraph(graph, 9);
    ResizeGraph(graph, 59);
    fWindow->Lock();
    EXPECT_FLOAT_EQ(graph->HistoryAt(4), 0.1f);
    EXPECT_GE(graph->HistorySize(), 60);
    fWindow->Unlock();
    // Bars of the five values: heights 3, 6, 9, 12, 15 of 30 rows at the right.
    const rgb_color bar = make_color(64, 255, 64);
    EXPECT_TRUE(Same(Pixel(59, 29 - 14), bar));
    EXPECT_FALSE(Same(Pixel(59, 29 - 15), bar));
    EXPECT_TRUE(Same(Pixel(55, 29 - 2), bar));
    EXPECT_FALSE(Same(Pixel(55, 29 - 3), bar));
}

// A new value draws again only the rows that differ from the column to its
// right (or moves the whole graph when most of it changes): after every
// value the view must hold what a whole draw gives, at both factors, with
// notes, marks, both lines, long runs of nothing and swings over the whole
// height.
TEST_F(ViewsTest, GraphAfterEachValueIsTheWholeDrawPixelForPixel)
{
    for (int factor : {1, 2}) {
        SCOPED_TRACE(factor);
        kit::set_scale_factor(factor);
        auto* graph = new LoadView();
        Show(graph, 150, 81);
        fWindow->Lock();
        graph->SetRefValue(0.3f);
        graph->SetUpperValue(0.7f);
        graph->SetNote(0, "threshold 77");
        graph->SetNote(1, "9");
        fWindow->Unlock();
        Sync();
        std::vector<uint32> step, whole;
        int32 w, h;
        for (int i = 0; i < 260; i++) {
            float v = i < 40 ? 0 : i < 110 ? 0.013f * (i % 7) : i < 150 ? (i % 2 ? 0.95f : 0.02f)
                      : i < 170 ? 1.5f : 0.2f + 0.001f * i;
            uint8 mark = i % 17 == 5 ? LoadView::kAlarmMark
                         : i % 23 == 7 ? LoadView::kWholeSceneMark : LoadView::kNoMark;
            fWindow->Lock();
            graph->AddValue(v, mark);
            if (i == 200)
                graph->SetNote(1, NULL);
            fWindow->Unlock();
            Sync();
            kit::window_pixels(fWindow, &step, &w, &h);
            fWindow->Lock();
            graph->Invalidate();
            fWindow->Unlock();
            Sync();
            kit::window_pixels(fWindow, &whole, &w, &h);
            ASSERT_EQ(step.size(), whole.size());
            size_t k = 0;
            while (k < step.size() && step[k] == whole[k])
                k++;
            ASSERT_EQ(k, step.size()) << "after value " << i << ": pixel (" << k % w << ", "
                                      << k / w << ") is " << std::hex << step[k] << ", not "
                                      << whole[k];
        }
        if (fWindow->Lock())
            fWindow->Quit();
        fWindow = NULL;
    }
    kit::set_scale_factor(0);
}

namespace {

// Records the slider's messages.
class SliderWindow : public BWindow {
public:
    SliderWindow(BRect frame)
        : BWindow(frame, "slider", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0)
    {
    }
    void MessageReceived(BMessage* m) override
    {
        int32 v;
        if (m->what == 'dlts' && m->FindInt32("be:value", &v) == B_OK)
            values.push_back(v);
        else
            BWindow::MessageReceived(m);
    }
    std::vector<int32> values;
};

} // namespace

TEST_F(ViewsTest, SliderArrowRowsAndPressesInAHundredPixelStrip)
{
    EXPECT_EQ(MiniSlider(new BMessage('x'), MiniSlider::look_t(0), 1, 255).Value(), 128);
    EXPECT_EQ(MiniSlider(new BMessage('x'), MiniSlider::look_t(0), 0, 255).Value(), 127);

    auto* w = new SliderWindow(BRect(kAt.x, kAt.y, kAt.x + 5, kAt.y + 99));
    fWindow = w;
    auto* slider = new MiniSlider(new BMessage('dlts'), MiniSlider::look_t(1), 0, 255);
    slider->ResizeTo(5, 99);
    w->AddChild(slider);
    w->Lock();
    slider->SetValue(128);
    w->Unlock();
    w->Show();
    Sync();
    // The tip on row 50: the arrow covers rows 47 … 53, black elsewhere.
    const rgb_color* map = system_colors()->color_list;
    EXPECT_TRUE(Same(Pixel(0, 50), map[0x1f]));
    EXPECT_TRUE(Same(Pixel(5, 50), map[0x10]));
    EXPECT_TRUE(Same(Pixel(0, 47), map[0x1f]));
    EXPECT_TRUE(Same(Pixel(0, 53), map[0x1f]));
    EXPECT_TRUE(Same(Pixel(0, 46), make_color(0, 0, 0)));
    EXPECT_TRUE(Same(Pixel(0, 54), make_color(0, 0, 0)));

    // Press on row 0 (limited to 255), drag to row 99 and past the strip,
    // release: a message for every step, values limited to the range.
    kit::inject_mouse_down(At(2, 0));
    kit::inject_mouse_move(At(2, 99));
    kit::inject_mouse_move(At(2, 105));
    kit::inject_mouse_up(At(2, 105));
    Sync();
    EXPECT_EQ(w->values, (std::vector<int32>{255, 3, 0, 0}));
    // Moving with the button up sends nothing.
    kit::inject_mouse_move(At(2, 50));
    Sync();
    EXPECT_EQ(w->values.size(), 4u);
    w->Lock();
    EXPECT_EQ(slider->PosToVal(BPoint(0, 50)), 128);
    slider->SetValue(400);
    EXPECT_EQ(slider->Value(), 255);
    w->Unlock();
}

TEST_F(ViewsTest, SliderMovesByKeyboardAndShowsItsValueInTheGraph)
{
    // A slider at the left of a graph, as in the main window.
    auto* w = new SliderWindow(BRect(kAt.x, kAt.y, kAt.x + 106, kAt.y + 99));
    fWindow = w;
    auto* slider = new MiniSlider(new BMessage('dlts'), MiniSlider::look_t(1), 0, 255);
    slider->ResizeTo(5, 99);
    auto* graph = new LoadView();
    graph->MoveTo(7, 0);
    graph->ResizeTo(99, 99);
    w->AddChild(slider);
    w->AddChild(graph);
    std::vector<std::string> shown;
    slider->SetValueShower(
        [&](const char* text) {
            shown.push_back(text != NULL ? text : "(none)");
            graph->SetNote(0, text);
        },
        [](int32 v) {
            BString s;
            s << "threshold " << v;
            return s;
        });
    w->Lock();
    slider->SetValue(128);
    w->Unlock();
    w->Show();
    Sync();
    EXPECT_TRUE(shown.empty());

    // Tab gives it the keyboard; its value appears over the graph.
    kit::inject_key("\t");
    Sync();
    w->Lock();
    EXPECT_TRUE(slider->IsFocus());
    EXPECT_STREQ(graph->Note(0), "threshold 128");
    w->Unlock();
    // Up, Page Up, Down, Page Down, End, Home: one message per key.
    for (const char* key : {"\x1e", "\x0b", "\x1f", "\x0c", "\x04", "\x01"})
        kit::inject_key(key);
    Sync();
    EXPECT_EQ(w->values, (std::vector<int32>{131, 162, 159, 128, 0, 255}));
    w->Lock();
    EXPECT_STREQ(graph->Note(0), "threshold 255");
    w->Unlock();
    // The note is drawn in the graph's corner, and stays there while the
    // graph scrolls.
    const rgb_color frame = make_color(96, 96, 96);
    EXPECT_TRUE(Same(Pixel(7, 0), frame));
    w->Lock();
    for (int i = 0; i < 30; i++)
        graph->AddValue(1.0f);
    w->Unlock();
    Sync();
    EXPECT_TRUE(Same(Pixel(7, 0), frame));
    EXPECT_TRUE(Same(Pixel(7, 5), frame));
    int light = 0;
    for (int32 x = 8; x < 60; x++)
        for (int32 y = 1; y < 14; y++)
            light += luminance(Pixel(x, y)) > 200;
    EXPECT_GT(light, 20) << "no text in the note";

    // Without the keyboard the value goes; hovering brings it back.
    w->Lock();
    slider->MakeFocus(false);
    EXPECT_STREQ(graph->Note(0), "");
    w->Unlock();
    Sync();
    EXPECT_FALSE(Same(Pixel(7, 0), frame));
    kit::inject_mouse_move(At(2, 50));
    Sync();
    w->Lock();
    EXPECT_STREQ(graph->Note(0), "threshold 255");
    w->Unlock();
    kit::inject_mouse_move(At(60, 50));
    Sync();
    w->Lock();
    EXPECT_STREQ(graph->Note(0), "");
    w->Unlock();
    EXPECT_EQ(shown.back(), "(none)");
}

// A new picture of the same size is drawn only where it changed: after each
// of these, every pixel of the view is what a whole draw of that picture
// gives, whether the rows changed at the top, the bottom, nowhere or
// everywhere, at the picture's own size (where the pixels are the
// picture's), reduced, enlarged with bars, and squeezed. The difference
// image's indices come in long runs and in mixed ones; a camera frame
// changes in a band of rows that the bilinear filter spreads.
TEST_F(ViewsTest, NewPicturesOfOneSizeShowWholeWhereverTheyChanged)
{
    const int32 w = 64, h = 48;
    auto indexed = [&](std::function<uint8(int32, int32)> at) {
        BBitmap* b = new BBitmap(BRect(0, 0, w - 1, h - 1), B_CMAP8);
        for (int32 y = 0; y < h; y++)
            for (int32 x = 0; x < w; x++)
                ((uint8*)b->Bits())[y * b->BytesPerRow() + x] = at(x, y);
        return vesk::AutoPtr<BBitmap>(b);
    };
    auto camera = [&](std::function<uint32(int32, int32)> at) {
        BBitmap* b = new BBitmap(BRect(0, 0, w - 1, h - 1), B_RGB32);
        for (int32 y = 0; y < h; y++)
            for (int32 x = 0; x < w; x++)
                ((uint32*)((uint8*)b->Bits() + y * b->BytesPerRow()))[x] = at(x, y);
        return vesk::AutoPtr<BBitmap>(b);
    };
    auto noise = [](int32 x, int32 y) { return (uint32)((x * 2654435761u) ^ (y * 40503u)); };
    const std::vector<std::vector<vesk::AutoPtr<BBitmap>>> sequences = {
        {
            indexed([](int32, int32) { return 0; }),
            indexed([](int32, int32 y) { return y >= 10 && y <= 12 ? 42 : 0; }),
            indexed([](int32, int32 y) { return y >= 30 && y <= 33 ? 157 : 0; }),
            indexed([](int32, int32 y) { return y >= 30 && y <= 33 ? 157 : 0; }),
            indexed([](int32 x, int32 y) { return (uint8)((x * 7 + y * 13) % 22 + 30); }),
            indexed([](int32 x, int32 y) { return x == 63 && y == 0 ? 31 : 0; }),
            indexed([](int32 x, int32 y) { return x == 17 && y == 47 ? 250 : 0; }),
        },
        {
            camera(noise),
            camera([&](int32 x, int32 y) { return y == 20 ? 0xffffffffu : noise(x, y); }),
            camera([&](int32 x, int32 y) { return y == 0 || y == 47 ? 0u : noise(x, y); }),
            camera([&](int32 x, int32 y) { return noise(x, y) + (y > 40 ? 0x010101u : 0u); }),
            camera([&](int32 x, int32 y) { return noise(y, x); }),
        },
    };
    const color_map* map = system_colors();
    struct Size {
        int32 w, h;
    };
    for (Size size : {Size{w, h}, Size{40, 30}, Size{150, 100}, Size{23, 61}}) {
        for (const auto& pictures : sequences) {
            SCOPED_TRACE(testing::Message() << "view " << size.w << "x" << size.h << ", "
                                            << (pictures[0]->ColorSpace() == B_CMAP8
                                                    ? "difference image"
                                                    : "camera frame"));
            auto* view = new SelectionBitmapView(false);
            Show(view, size.w, size.h);
            for (size_t i = 0; i < pictures.size(); i++) {
                fWindow->Lock();
                view->SetBitmap(pictures[i]);
                fWindow->Unlock();
                Sync();
                std::vector<uint32> shown;
                for (int32 y = 0; y < size.h; y++)
                    for (int32 x = 0; x < size.w; x++) {
                        rgb_color c = Pixel(x, y);
                        shown.push_back((uint32)c.red << 16 | c.green << 8 | c.blue);
                    }
                fWindow->Lock();
                view->Draw(view->Bounds());
                fWindow->Unlock();
                Sync();
                int wrong = 0, wrongIndex = 0;
                const BBitmap* b = pictures[i].Get();
                for (int32 y = 0; y < size.h; y++)
                    for (int32 x = 0; x < size.w; x++) {
                        rgb_color c = Pixel(x, y);
                        wrong += shown[(size_t)y * size.w + x] !=
                                 ((uint32)c.red << 16 | c.green << 8 | c.blue);
                        if (size.w == w && b->ColorSpace() == B_CMAP8) {
                            uint8 index = ((const uint8*)b->Bits())[y * b->BytesPerRow() + x];
                            wrongIndex += !Same(c, map->color_list[index]);
                        }
                    }
                EXPECT_EQ(wrong, 0) << "picture " << i << ": pixels unlike a whole draw";
                EXPECT_EQ(wrongIndex, 0) << "picture " << i << ": pixels unlike the picture";
            }
            fWindow->Lock();
            fWindow->Quit();
            fWindow = NULL;
        }
    }
}
