// The main window's size and layout: a camera larger than the screen, the
// window resized by the user to several sizes, the size kept for the next
// start; and the sizing rule itself.
#include "ProgramFixture.h"

#include <cmath>
#include <string>
#include <vector>

#include <TestDisplay.h>
#include <MenuField.h>
#include <Screen.h>

#include "DemoCam.h"
#include "LoadView.h"
#include "LytBStringView.h"
#include "LytBTextControl.h"
#include "LytProgressBar.h"
#include "MiniSlider.h"
#include "PictureFit.h"
#include "QVWin.h"
#include "SelectionBitmapView.h"
#include "WindowSize.h"

namespace {

BMessage Settings(const std::string& url)
{
    BMessage m('vesk');
    m.AddString("url", url.c_str());
    m.AddInt64("updatetime", 300000000);
    return m;
}

// A view's frame in its window's coordinates.
BRect InWindow(BView* v)
{
    return v->Window()->ConvertFromScreen(v->ConvertToScreen(v->Bounds()));
}

struct Shown {
    const char* name;
    BView* view;
};

std::vector<Shown> Controls(QVWin* w)
{
    return {{"image", w->BitmapView()},   {"difference", w->DeltaView()},
            {"graph", w->Graph()},        {"threshold slider", w->RefSlider()},
            {"scale slider", w->ScaleSlider()}, {"URL field", w->UrlControl()},
            {"Refresh field", w->RefreshField()}, {"status", w->StatusView()},
            {"progress", w->Progress()}};
}

// Every control lies whole inside the window, with room to be used.
void ExpectAllShown(QVWin* w, const char* when)
{
    BRect b = w->Bounds();
    for (const Shown& c : Controls(w)) {
        BRect f = InWindow(c.view);
        EXPECT_TRUE(b.Contains(f)) << c.name << " outside the window " << when;
        EXPECT_GE(f.Width() + 1, 6) << c.name << " " << when;
        EXPECT_GE(f.Height() + 1, 8) << c.name << " " << when;
    }
    // The status line closes the window; nothing overlaps the main row.
    EXPECT_GE(InWindow(w->StatusView()).bottom, b.bottom - 3) << when;
    EXPECT_LT(InWindow(w->BitmapView()).right, InWindow(w->DeltaView()).left) << when;
    EXPECT_LT(InWindow(w->DeltaView()).bottom, InWindow(w->Graph()).top) << when;
    EXPECT_LT(InWindow(w->UrlControl()).bottom, InWindow(w->BitmapView()).top) << when;
}

} // namespace

TEST(WindowSizeRule, NaturalSizeWithinTheWorkAreaNeverBelowTheMinimum)
{
    const BRect hd(0, 0, 1919, 1079), laptop(0, 0, 1599, 999), panel(0, 30, 1365, 767);
    struct {
        BPoint wanted, minimum;
        BRect work;
        BPoint got;
    } cases[] = {
        {BPoint(508, 318), BPoint(300, 250), hd, BPoint(508, 318)},      // fits: unchanged
        {BPoint(2904, 1154), BPoint(300, 250), hd, BPoint(1904, 1032)},  // a 1080p camera
        {BPoint(2904, 1154), BPoint(300, 250), laptop, BPoint(1584, 952)},
        {BPoint(1944, 794), BPoint(300, 250), panel, BPoint(1350, 690)}, // 720p, a panel on top
        {BPoint(2904, 1154), BPoint(1700, 1100), laptop, BPoint(1700, 1100)}, // minimum wins
        {BPoint(640.7f, 480.2f), BPoint(300, 250), hd, BPoint(640, 480)},
    };
    for (const auto& c : cases) {
        BPoint got = window_size::Fit(c.wanted, c.minimum, c.work);
        EXPECT_EQ(got, c.got) << c.wanted.x << "x" << c.wanted.y << " in " << c.work.Width() + 1
                              << "x" << c.work.Height() + 1;
    }
}

// A 1920 x 1080 camera on a 1920 x 1080 screen: the window starts inside the
// screen with every control, the frame letterboxed at its aspect; resized
// by the user it keeps everything usable at every size, the difference
// image at half the picture's width; the size chosen comes back next time.
TEST_F(ProgramTest, HdCameraFitsTheScreenAndTheLayoutFollowsTheWindow)
{
    DemoCamOptions o;
    o.width = 1920;
    o.height = 1080;
    DemoCam cam(o);
    ASSERT_TRUE(cam.Start());
    WriteSettings(Settings(cam.Url()));
    Start();
    ASSERT_TRUE(WaitFor([&] {
        bool hd = false;
        WithWindow([&](QVWin* w) {
            hd = w->CurrentBitmap() && w->CurrentBitmap()->PixelWidth() == 1920 &&
                 w->BitmapView()->GetBitmap();
        });
        return hd;
    }));
    ASSERT_TRUE(kit::sync_window((BWindow*)Window()));
    WithWindow([&](QVWin* w) {
        BRect screen = BScreen().Frame();
        EXPECT_TRUE(screen.Contains(w->Frame())) << "the window leaves the screen";
        BPoint natural = w->NaturalSize();
        EXPECT_GT(natural.x, 1920 + 960);
        EXPECT_EQ(BPoint(w->Bounds().Width() + 1, w->Bounds().Height() + 1),
                  BPoint(1920 - window_size::kFrameAllowanceWidth,
                         1080 - window_size::kFrameAllowanceHeight));
        EXPECT_FALSE(w->UserSized());
        ExpectAllShown(w, "at the start");
        // The picture keeps its aspect inside the view.
        BRect v = w->BitmapView()->Bounds();
        BRect dest = PictureFit(1920, 1080, v.Width() + 1, v.Height() + 1).Dest();
        EXPECT_NEAR((dest.Width() + 1) / (dest.Height() + 1), 16.0 / 9.0, 0.01);
    });
    kit::write_window_png((BWindow*)Window(), QV_BUILD_DIR "/window_size_hd_start.png");

    const BPoint sizes[] = {BPoint(1000, 700), BPoint(1600, 1000), BPoint(640, 420),
                            BPoint(1904, 1032), BPoint(1000, 700)};
    for (BPoint size : sizes) {
        kit::inject_user_resize((BWindow*)Window(), (int32)size.x, (int32)size.y);
        std::string when = "at " + std::to_string((int)size.x) + "x" + std::to_string((int)size.y);
        ASSERT_TRUE(WaitFor([&] {
            bool done = false;
            WithWindow([&](QVWin* w) {
                BRect b = w->Bounds();
                BRect image = w->BitmapView()->Frame();
                done = b.Width() + 1 == size.x && b.Height() + 1 == size.y &&
                       w->StatusView()->Window() != NULL && image.IsValid();
            });
            return done;
        })) << when << ": the window is " << [&] {
            std::string got;
            WithWindow([&](QVWin* w) {
                got = std::to_string((int)w->Bounds().Width() + 1) + "x" +
                      std::to_string((int)w->Bounds().Height() + 1);
            });
            return got;
        }();
        ASSERT_TRUE(kit::sync_window((BWindow*)Window()));
        WithWindow([&](QVWin* w) {
            ExpectAllShown(w, when.c_str());
            // The views share the room as in the natural layout.
            float image = w->BitmapView()->Bounds().Width() + 1;
            float delta = w->DeltaView()->Bounds().Width() + 1;
            EXPECT_NEAR(image, 2 * delta, 2) << when;
            EXPECT_TRUE(w->UserSized());
        });
        if (size == BPoint(1000, 700))
            kit::write_window_png((BWindow*)Window(), QV_BUILD_DIR "/window_size_hd_1000x700.png");
    }
    Quit();
    BMessage saved = ReadSettings();
    BPoint kept;
    ASSERT_EQ(saved.FindPoint("winsize", &kept), B_OK);
    EXPECT_EQ(kept, BPoint(1000, 700));

    // The next start has the size chosen, before and after the first frame.
    Start();
    auto sizeIs = [&](BPoint want) {
        bool same = false;
        WithWindow([&](QVWin* w) {
            same = w->Bounds().Width() + 1 == want.x && w->Bounds().Height() + 1 == want.y;
        });
        return same;
    };
    EXPECT_TRUE(sizeIs(BPoint(1000, 700)));
    ASSERT_TRUE(WaitFor([&] {
        bool shown = false;
        WithWindow([&](QVWin* w) { shown = (bool)w->BitmapView()->GetBitmap(); });
        return shown;
    }));
    ASSERT_TRUE(kit::sync_window((BWindow*)Window()));
    EXPECT_TRUE(sizeIs(BPoint(1000, 700)));
    Quit();
}

// A frame smaller than the screen: the window is the natural layout, the
// views at the frame's own size and half of it, as before it could resize.
TEST_F(ProgramTest, SmallCameraGetsItsNaturalLayout)
{
    DemoCamOptions o;
    o.width = 320;
    o.height = 240;
    DemoCam cam(o);
    ASSERT_TRUE(cam.Start());
    WriteSettings(Settings(cam.Url()));
    Start();
    ASSERT_TRUE(WaitFor([&] {
        bool shown = false;
        WithWindow([&](QVWin* w) { shown = (bool)w->BitmapView()->GetBitmap(); });
        return shown;
    }));
    ASSERT_TRUE(kit::sync_window((BWindow*)Window()));
    WithWindow([&](QVWin* w) {
        EXPECT_EQ(w->BitmapView()->Bounds(), BRect(0, 0, 319, 239));
        EXPECT_EQ(w->DeltaView()->Bounds(), BRect(0, 0, 159, 119));
        EXPECT_EQ(BPoint(w->Bounds().Width() + 1, w->Bounds().Height() + 1), w->NaturalSize());
        ExpectAllShown(w, "natural");
    });
    // Hovering a slider shows its value over the graph, on its side.
    BPoint slider;
    WithWindow([&](QVWin* w) {
        BRect f = w->ScaleSlider()->ConvertToScreen(w->ScaleSlider()->Bounds());
        slider = BPoint(f.left + 2, std::floor((f.top + f.bottom) / 2));
    });
    kit::inject_mouse_move(slider);
    auto note = [&](int side) {
        std::string text;
        WithWindow([&](QVWin* w) { text = w->Graph()->Note(side); });
        return text;
    };
    EXPECT_TRUE(WaitFor([&] { return note(1) == "scale 1.00"; })) << note(1);
    WithWindow([&](QVWin* w) {
        BRect f = w->RefSlider()->ConvertToScreen(w->RefSlider()->Bounds());
        slider = BPoint(f.left + 2, std::floor((f.top + f.bottom) / 2));
    });
    kit::inject_mouse_move(slider);
    EXPECT_TRUE(WaitFor([&] { return note(0) == "threshold 0.50" && note(1).empty(); }))
        << note(0) << " / " << note(1);
    kit::write_window_png((BWindow*)Window(), QV_BUILD_DIR "/window_size_slider_note.png");
    Quit();
    BMessage saved = ReadSettings();
    BPoint kept(-1, -1);
    saved.FindPoint("winsize", &kept);
    EXPECT_EQ(kept, BPoint(0, 0)) << "a size the user did not choose is not kept";
}

// A frame that fits the screen with the rest of the layout beside it is shown
// at its own size (a frame drawn at 0.98 is blurred by the filter), also
// when the natural layout, the difference image at half the frame, is a
// little wider than the screen: then the difference image gives up the room.
TEST_F(ProgramTest, FrameThatFitsIsShownAtItsOwnSize)
{
    struct {
        int width, height, screenW, screenH;
        bool halfDelta; // the natural layout fits: the difference image at its own size too
    } cases[] = {
        {640, 480, 1920, 1080, true},    {1280, 720, 1920, 1080, false},
        {1280, 720, 2560, 1440, true},   {1920, 1080, 3840, 2160, true},
        {1920, 1080, 2880, 1620, false}, {801, 601, 1920, 1080, true},
    };
    for (const auto& c : cases) {
        kit::use_headless_display(c.screenW, c.screenH);
        DemoCamOptions o;
        o.width = c.width;
        o.height = c.height;
        DemoCam cam(o);
        ASSERT_TRUE(cam.Start());
        WriteSettings(Settings(cam.Url()));
        Start();
        std::string when = std::to_string(c.width) + "x" + std::to_string(c.height) + " on " +
                           std::to_string(c.screenW) + "x" + std::to_string(c.screenH);
        ASSERT_TRUE(WaitFor([&] {
            bool shown = false;
            WithWindow([&](QVWin* w) {
                shown = w->CurrentBitmap() && w->CurrentBitmap()->PixelWidth() == c.width &&
                        w->BitmapView()->GetBitmap();
            });
            return shown;
        })) << when;
        ASSERT_TRUE(kit::sync_window((BWindow*)Window()));
        WithWindow([&](QVWin* w) {
            BRect v = w->BitmapView()->Bounds();
            EXPECT_EQ(BPoint(v.Width() + 1, v.Height() + 1), BPoint(c.width, c.height)) << when;
            BRect d = w->DeltaView()->Bounds();
            if (c.halfDelta)
                EXPECT_EQ(BPoint(d.Width() + 1, d.Height() + 1), BPoint(c.width / 2, c.height / 2))
                    << when;
            else
                EXPECT_GE(d.Width() + 1, c.width / 4) << when;
            EXPECT_TRUE(BScreen().Frame().Contains(w->Frame())) << when;
            ExpectAllShown(w, when.c_str());
        });
        if (c.width == 1280 && c.screenW == 1920)
            kit::write_window_png((BWindow*)Window(),
                                  QV_BUILD_DIR "/window_size_720p_own_size.png");
        Quit();
    }
}
