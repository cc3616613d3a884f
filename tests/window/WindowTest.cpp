// Windows and views on the headless display: exact pixels through the real
// update pass, and input injected at screen points.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <AppDefs.h>
#include <Bitmap.h>
#include <TestDisplay.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <MessageQueue.h>
#include <Screen.h>
#include <StringView.h>
#include <View.h>
#include <Window.h>

namespace
{

// Away from the screen's origin and different in x and y, so that mixing up screen and window
// coordinates, or the two axes, shows in the results.
const BPoint kWindowAt(100, 50);

rgb_color rgb(uint8 r, uint8 g, uint8 b)
{
    return make_color(r, g, b, 255);
}

std::string str(rgb_color c)
{
    // The longest text, "(255,255,255)", takes 13 characters and the closing zero, well within the
    // buffer.
    char buf[40];
    snprintf(buf, sizeof buf, "(%d,%d,%d)", c.red, c.green, c.blue);
    return buf;
}

// A view whose hooks are plain functions, so each test says only what it needs.
class HookView : public BView
{
public:
    // Flags come before the resizing mode, unlike in BView. A view given 0 for flags has no Draw()
    // called and shows just its background.
    HookView(BRect frame, const char* name = "hook", uint32 flags = B_WILL_DRAW,
             uint32 mode = B_FOLLOW_NONE)
        : BView(frame, name, mode, flags)
    {
    }
    // An unset hook is skipped, since calling an empty function object throws. The hooks run in
    // the window's thread and often write to a test's local variables, so a test syncs before it
    // reads them.
    std::function<void(HookView*, BRect)> draw;
    std::function<void(HookView*, BPoint)> down, up;
    std::function<void(HookView*, BPoint, uint32)> moved;
    std::function<void(HookView*, const char*)> key;
    std::function<void(HookView*)> pulse;
    std::function<void(HookView*, float, float)> resized;

    void Draw(BRect r) override
    {
        if (draw)
            draw(this, r);
    }
    void MouseDown(BPoint p) override
    {
        if (down)
            down(this, p);
    }
    void MouseUp(BPoint p) override
    {
        if (up)
            up(this, p);
    }
    void MouseMoved(BPoint p, uint32 transit, const BMessage*) override
    {
        if (moved)
            moved(this, p, transit);
    }
    // A hook that records keys still lets Tab navigate.
    void KeyDown(const char* bytes, int32 n) override
    {
        // Without a key hook every key goes on to BView, which passes unused ones to the parent
        // and at last to the window. With a hook, the single Tab byte alone still takes that way.
        if (key && !(n == 1 && bytes[0] == B_TAB))
            key(this, bytes);
        else
            BView::KeyDown(bytes, n);
    }
    void Pulse() override
    {
        if (pulse)
            pulse(this);
    }
    void FrameResized(float w, float h) override
    {
        if (resized)
            resized(this, w, h);
    }
};

// Notes what reaches the window itself. The lists are filled in the window's thread and read by
// the tests under the lock.
class TestWindow : public BWindow
{
public:
    explicit TestWindow(BRect frame)
        : BWindow(frame, "test", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, B_NOT_ZOOMABLE)
    {
    }
    std::vector<uint32> received;
    std::vector<std::string> urls;
    std::vector<BPoint> resizes;
    bool dropped = false;
    BPoint dropPoint;
    std::atomic<int> quitRequests{0};

    void MessageReceived(BMessage* m) override
    {
        // Noted before anything else looks at the message, so it includes those BWindow handles
        // afterwards, such as key presses that no view took.
        received.push_back(m->what);
        const char* url;
        if (m->what == B_SIMPLE_DATA && m->FindString("be:url", &url) == B_OK) {
            // The string is copied into the list because the pointer belongs to the message, which
            // is gone after it has been handled.
            urls.push_back(url);
            dropped = m->WasDropped();
            dropPoint = m->DropPoint();
        }
        BWindow::MessageReceived(m);
    }
    void FrameResized(float w, float h) override { resizes.push_back(BPoint(w, h)); }
    bool QuitRequested() override
    {
        quitRequests++;
        // Refusing keeps the window alive after a close request, so the test can still lock it and
        // count the request. TearDown() closes it with Quit(), which doesn't ask.
        return false;
    }
};

// Holds the one window of a test in fWindow. A test that needs another size or class sets fWindow
// itself, and the helpers and TearDown() then work on that window.
class WindowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { kit::use_headless_display(1024, 768); }

    // A window of 200 x 150 pixels at kWindowAt.
    TestWindow* Make()
    {
        // A BRect includes both its edges, so adding 199 and 149 gives 200 by 150 pixels.
        fWindow =
            new TestWindow(BRect(kWindowAt.x, kWindowAt.y, kWindowAt.x + 199, kWindowAt.y + 149));
        return fWindow;
    }
    void ShowAndSync()
    {
        fWindow->Show();
        // An assertion that fails in a helper leaves the helper alone; the test that called it
        // goes on with its next line.
        ASSERT_TRUE(kit::sync_window(fWindow));
    }
    void Sync() { ASSERT_TRUE(kit::sync_window(fWindow)); }
    void TearDown() override
    {
        // The picture is taken before the window is closed, as its pixels go with it.
        if (HasFailure() && fWindow != NULL) {
            std::string path = std::string(QV_BUILD_DIR) + "/window_test_" +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                               ".png";
            kit::write_window_png(fWindow, path.c_str());
            printf("picture of the failed window: %s\n", path.c_str());
        }
        // Quit() takes the held lock along with the window, so there is nothing to unlock
        // afterwards.
        if (fWindow != NULL && fWindow->Lock())
            fWindow->Quit();
        fWindow = NULL;
    }
    rgb_color Pixel(int32 x, int32 y) { return kit::window_pixel(fWindow, x, y); }
    // Compares a block of pixels with what `expect` says, reporting the first
    // few differences.
    void ExpectPixels(BRect area, std::function<rgb_color(int32, int32)> expect)
    {
        // All differences are counted but five at most are described, so a wholly wrong area
        // doesn't flood the log. The last check then reports the full number.
        int bad = 0;
        for (int32 y = (int32)area.top; y <= (int32)area.bottom; y++)
            for (int32 x = (int32)area.left; x <= (int32)area.right; x++) {
                // Both edges of the area belong to it. Alpha is left out of the comparison.
                rgb_color want = expect(x, y), got = Pixel(x, y);
                if (want.red != got.red || want.green != got.green || want.blue != got.blue) {
                    if (bad++ < 5)
                        ADD_FAILURE() << "pixel " << x << "," << y << " is " << str(got)
                                      << ", expected " << str(want);
                }
            }
        EXPECT_EQ(bad, 0);
    }
    BPoint Screen(float x, float y) { return BPoint(kWindowAt.x + x, kWindowAt.y + y); }

    TestWindow* fWindow = NULL;
};

// ---- drawing ------------------------------------------------------------

TEST_F(WindowTest, TiledCmap8ViewBitmapIsAnchoredAtTheViewsTopLeft)
{
    static const uint8 kPattern[4][4] = {
        {0, 31, 16, 24}, {31, 0, 24, 16}, {16, 24, 0, 31}, {24, 16, 31, 0}};
    BBitmap pattern(BRect(0, 0, 3, 3), B_CMAP8);
    // Copied row by row because a bitmap row may be longer than its 4 pixels; BytesPerRow() says
    // where the next one starts.
    for (int y = 0; y < 4; y++)
        memcpy((uint8*)pattern.Bits() + y * pattern.BytesPerRow(), kPattern[y], 4);

    Make();
    // Neither 13 nor 7 is a multiple of 4, so tiles counted from the window's corner would come
    // out shifted by 1 across and 3 down. The size, 22 by 10, ends inside a tile as well.
    HookView* view = new HookView(BRect(13, 7, 13 + 21, 7 + 9), "tiled", 0);
    view->SetViewBitmap(&pattern, B_FOLLOW_TOP | B_FOLLOW_LEFT, B_TILE_BITMAP);
    fWindow->AddChild(view);
    ShowAndSync();

    const rgb_color* map = system_colors()->color_list;
    // The bitmap holds palette indexes, so the expected colour is looked up in the system's colour
    // list after reducing the view's own coordinates to one tile.
    ExpectPixels(BRect(13, 7, 34, 16),
                 [&](int32 x, int32 y) { return map[kPattern[(y - 7) % 4][(x - 13) % 4]]; });
    // Nothing outside the view.
    EXPECT_EQ(Pixel(12, 7), ui_color(B_PANEL_BACKGROUND_COLOR));
    EXPECT_EQ(Pixel(35, 16), ui_color(B_PANEL_BACKGROUND_COLOR));
}

TEST_F(WindowTest, FillRectIsClippedByTheRegionAndByEveryAncestor)
{
    Make();
    HookView* parent = new HookView(BRect(20, 20, 79, 79), "parent", 0);
    parent->SetViewColor(rgb(0, 0, 255));
    // The child reaches out of its parent on the right and at the bottom.
    HookView* child = new HookView(BRect(40, 40, 99, 99), "child");
    // Green must not be seen anywhere: the background is painted with it first, and the red fill
    // has to cover all that is visible of the child.
    child->SetViewColor(rgb(0, 255, 0));
    child->draw = [](HookView* v, BRect) {
        v->SetHighColor(rgb(255, 0, 0));
        // Much larger than the view on all sides, so that clipping alone decides where the red
        // ends.
        v->FillRect(BRect(-50, -50, 500, 500));
        BRegion clip(BRect(5, 5, 9, 9));
        clip.Include(BRect(12, 2, 13, 3));
        // The region is in the view's coordinates and is made of two separate pieces, so a clip to
        // its bounding box would paint yellow between them.
        v->ConstrainClippingRegion(&clip);
        v->SetHighColor(rgb(255, 255, 0));
        v->FillRect(BRect(-50, -50, 500, 500));
        v->ConstrainClippingRegion(NULL);
    };
    // The child starts at 40 inside a parent that starts at 20, so in the window it begins at 60
    // and would reach 119 if the parent let it.
    parent->AddChild(child);
    fWindow->AddChild(parent);
    ShowAndSync();

    // Child's window area: 60..79 both ways (the parent ends at 79).
    ExpectPixels(BRect(15, 15, 90, 90), [&](int32 x, int32 y) {
        if (x < 20 || y < 20 || x > 79 || y > 79)
            return ui_color(B_PANEL_BACKGROUND_COLOR);
        if (x < 60 || y < 60)
            return rgb(0, 0, 255);
        int32 cx = x - 60, cy = y - 60;
        if ((cx >= 5 && cx <= 9 && cy >= 5 && cy <= 9) ||
            (cx >= 12 && cx <= 13 && cy >= 2 && cy <= 3))
            return rgb(255, 255, 0);
        return rgb(255, 0, 0);
    });
}

TEST_F(WindowTest, LineArrayDrawsEachLineInItsColour)
{
    Make();
    HookView* view = new HookView(BRect(10, 10, 49, 49));
    view->SetViewColor(rgb(0, 0, 0));
    view->draw = [](HookView* v, BRect) {
        // The number announces how many lines follow. Each has its own colour, and the view's high
        // colour plays no part.
        v->BeginLineArray(3);
        v->AddLine(BPoint(0, 0), BPoint(9, 0), rgb(255, 0, 0));
        v->AddLine(BPoint(2, 3), BPoint(2, 8), rgb(0, 255, 0));
        v->AddLine(BPoint(20, 20), BPoint(24, 24), rgb(0, 0, 255));
        v->EndLineArray();
    };
    fWindow->AddChild(view);
    ShowAndSync();
    ExpectPixels(BRect(10, 10, 49, 49), [](int32 x, int32 y) {
        int32 vx = x - 10, vy = y - 10;
        // Both ends of a line are drawn: from 0 to 9 is ten pixels, and the diagonal from 20 to 24
        // is five.
        if (vy == 0 && vx <= 9)
            return rgb(255, 0, 0);
        if (vx == 2 && vy >= 3 && vy <= 8)
            return rgb(0, 255, 0);
        if (vx == vy && vx >= 20 && vx <= 24)
            return rgb(0, 0, 255);
        return rgb(0, 0, 0);
    });
}

TEST_F(WindowTest, CopyBitsScrollsTheContentOnePixelLeft)
{
    Make();
    HookView* view = new HookView(BRect(30, 30, 45, 37));
    view->draw = [](HookView* v, BRect) {
        // Each column has a colour of its own, so a column that lands one pixel off can be told
        // from its neighbour.
        for (int x = 0; x < 16; x++) {
            v->SetHighColor(rgb(x * 10, 255 - x * 10, x));
            v->StrokeLine(BPoint(x, 0), BPoint(x, 7));
        }
    };
    fWindow->AddChild(view);
    ShowAndSync();
    ASSERT_TRUE(fWindow->Lock());
    // Nothing is invalidated here. An update would run the draw hook again and put the columns
    // back where they were.
    view->CopyBits(view->Bounds(), view->Bounds().OffsetByCopy(-1, 0));
    fWindow->Unlock();
    ExpectPixels(BRect(29, 30, 46, 37), [](int32 x, int32) {
        if (x < 30 || x > 45)
            return ui_color(B_PANEL_BACKGROUND_COLOR);
        // At x = 30 the view now shows column 1. At x = 44 it shows column 15, and at x = 45 there
        // is no column 16 to take, so the old 15 remains.
        int32 src = std::min<int32>(x - 30 + 1, 15); // the last column stays
        return rgb(src * 10, 255 - src * 10, src);
    });
}

TEST_F(WindowTest, ScaledBitmapIsFilteredBilinearly)
{
    // Two columns, 0 and 200 in red, drawn four pixels wide: pixel centres
    // map to source positions -0.25, 0.25, 0.75, 1.25.
    BBitmap bitmap(BRect(0, 0, 1, 0), B_RGB32);
    // One pixel is one 32-bit word with red in bits 16 to 23, where 0xc8 is 200.
    uint32* bits = (uint32*)bitmap.Bits();
    bits[0] = 0xff000000;
    bits[1] = 0xffc80000;
    Make();
    HookView* view = new HookView(BRect(0, 0, 3, 1));
    view->draw = [&](HookView* v, BRect) { v->DrawBitmap(&bitmap, bitmap.Bounds(), v->Bounds()); };
    fWindow->AddChild(view);
    ShowAndSync();
    // A quarter of the way from 0 to 200 is 50 and three quarters is 150. The outer two centres
    // lie beyond the source's pixel centres and take the edge colour unmixed. The check allows 1
    // for rounding.
    const int expect[4] = {0, 50, 150, 200};
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 4; x++) {
            EXPECT_NEAR(Pixel(x, y).red, expect[x], 1) << x << "," << y;
            EXPECT_EQ(Pixel(x, y).green, 0);
        }
}

TEST_F(WindowTest, ShapesInvertAndTheSavedDrawingState)
{
    Make();
    HookView* view = new HookView(BRect(0, 0, 39, 19));
    view->SetViewColor(rgb(255, 255, 255));
    view->draw = [](HookView* v, BRect) {
        v->SetHighColor(rgb(255, 0, 0));
        // Saves the red and the absence of a clip. The blue and the region set next must both be
        // gone after PopState().
        v->PushState();
        v->SetHighColor(rgb(0, 0, 255));
        BRegion clip(BRect(0, 0, 19, 19));
        v->ConstrainClippingRegion(&clip);
        // The long edge is x + y = 8 and belongs to the triangle: the corners and (4, 4) are blue,
        // while (6, 6), with a sum of 12, stays white.
        v->FillTriangle(BPoint(0, 0), BPoint(8, 0), BPoint(0, 8));
        v->FillRect(BRect(0, 10, 39, 19)); // cut at x = 19
        v->PopState();
        v->FillEllipse(BRect(20, 0, 28, 8)); // red again, no clipping
        v->InvertRect(BRect(30, 0, 31, 1));
    };
    fWindow->AddChild(view);
    ShowAndSync();
    EXPECT_EQ(Pixel(0, 0), rgb(0, 0, 255));
    EXPECT_EQ(Pixel(8, 0), rgb(0, 0, 255));
    EXPECT_EQ(Pixel(0, 8), rgb(0, 0, 255));
    EXPECT_EQ(Pixel(4, 4), rgb(0, 0, 255));
    EXPECT_EQ(Pixel(6, 6), rgb(255, 255, 255)); // beyond the long edge
    EXPECT_EQ(Pixel(19, 15), rgb(0, 0, 255));
    EXPECT_EQ(Pixel(20, 15), rgb(255, 255, 255));
    EXPECT_EQ(Pixel(24, 4), rgb(255, 0, 0));     // the ellipse's centre
    EXPECT_EQ(Pixel(20, 0), rgb(255, 255, 255)); // its corner stays out
    EXPECT_EQ(Pixel(30, 0), rgb(0, 0, 0));       // white inverted
    EXPECT_EQ(Pixel(32, 0), rgb(255, 255, 255));
}

TEST_F(WindowTest, UpdateErasesWithTheViewColourButNotATransparentView)
{
    Make();
    HookView* plain = new HookView(BRect(10, 10, 29, 29), "plain");
    plain->SetViewColor(rgb(0, 128, 0));
    plain->draw = [](HookView* v, BRect) {
        v->SetHighColor(rgb(255, 255, 255));
        v->FillRect(BRect(0, 0, 1, 1));
    };
    HookView* clear = new HookView(BRect(40, 10, 59, 29), "clear");
    // A transparent view isn't erased before it is drawn, and this one has no draw hook, so an
    // update leaves its pixels as they are.
    clear->SetViewColor(B_TRANSPARENT_COLOR);
    fWindow->AddChild(plain);
    fWindow->AddChild(clear);
    ShowAndSync();

    // Paint both red outside any update, then ask for an update.
    ASSERT_TRUE(fWindow->Lock());
    for (BView* v : {(BView*)plain, (BView*)clear}) {
        v->SetHighColor(rgb(255, 0, 0));
        // Drawn straight into the window under the lock. The update asked for next has to wipe
        // this from the first view and leave it in the second.
        v->FillRect(v->Bounds());
        v->Invalidate();
    }
    fWindow->Unlock();
    Sync();
    ExpectPixels(BRect(10, 10, 29, 29), [](int32 x, int32 y) {
        return x <= 11 && y <= 11 ? rgb(255, 255, 255) : rgb(0, 128, 0);
    });
    ExpectPixels(BRect(40, 10, 59, 29), [](int32, int32) { return rgb(255, 0, 0); });

    // An invalidated part only: the rest keeps what was drawn.
    ASSERT_TRUE(fWindow->Lock());
    plain->SetHighColor(rgb(0, 0, 255));
    plain->FillRect(plain->Bounds());
    // In the window this is 20 to 29 both ways. The draw hook runs again and fills its white
    // corner, but that lies outside the invalid part and is clipped away, so the corner stays
    // blue.
    plain->Invalidate(BRect(10, 10, 19, 19));
    fWindow->Unlock();
    Sync();
    ExpectPixels(BRect(10, 10, 29, 29), [](int32 x, int32 y) {
        return x >= 20 && y >= 20 ? rgb(0, 128, 0) : rgb(0, 0, 255);
    });
}

TEST_F(WindowTest, ChildrenAreDrawnOverTheirParent)
{
    Make();
    HookView* parent = new HookView(BRect(0, 0, 99, 99), "parent");
    parent->draw = [](HookView* v, BRect) {
        v->SetHighColor(rgb(0, 0, 0));
        v->FillRect(v->Bounds());
    };
    HookView* child = new HookView(BRect(10, 10, 19, 19), "child");
    // The child has no draw hook, so its white comes from the erase with the view colour. It has
    // to happen after the parent's black fill.
    child->SetViewColor(rgb(255, 255, 255));
    parent->AddChild(child);
    fWindow->AddChild(parent);
    ShowAndSync();
    auto expect = [](int32 x, int32 y) {
        return x >= 10 && x <= 19 && y >= 10 && y <= 19 ? rgb(255, 255, 255) : rgb(0, 0, 0);
    };
    ExpectPixels(BRect(0, 0, 40, 40), expect);
    // A direct Draw of the parent leaves its child alone as well.
    ASSERT_TRUE(fWindow->Lock());
    // The fill covers the parent's whole bounds, including the child's place. The child stays
    // white because its area is cut out of what the parent may draw on.
    parent->Draw(parent->Bounds());
    fWindow->Unlock();
    ExpectPixels(BRect(0, 0, 40, 40), expect);
}

// A string view's new text repaints only where the old or the new text is
// drawn (a status line across the window, changed several times a frame),
// and leaves the same pixels as a redraw of the whole view, whatever the
// alignment and whether the text grows, shrinks or goes.
TEST_F(WindowTest, NewTextRepaintsOnlyWhereTextIsDrawn)
{
    // Keeps the rectangle given to each Draw(), which tells how much the update asked to have
    // painted again.
    struct Recording : BStringView {
        Recording() : BStringView(BRect(0, 0, 399, 19), "status", "", B_FOLLOW_NONE, B_WILL_DRAW) {}
        std::vector<BRect> updates;
        void Draw(BRect r) override
        {
            updates.push_back(r);
            BStringView::Draw(r);
        }
    };
    // Wider than the usual window, so that a short text covers a small part of the line. Make()
    // isn't used, but fWindow is set for the helpers.
    fWindow = new TestWindow(BRect(kWindowAt.x, kWindowAt.y, kWindowAt.x + 399, kWindowAt.y + 39));
    Recording* view = new Recording();
    fWindow->AddChild(view);
    ShowAndSync();
    const char* texts[] = {"Fetching bitmap...",
                           "Ok",
                           "Calculating delta...",
                           "",
                           "12345/67890",
                           "Could not download file... connection refused by 127.0.0.1",
                           "W"};
    // Copies the whole window, so paint left outside the string view would be noticed too.
    auto pixels = [&] {
        std::vector<uint32> all;
        int32 w, h;
        kit::window_pixels(fWindow, &all, &w, &h);
        return all;
    };
    for (alignment align : {B_ALIGN_LEFT, B_ALIGN_RIGHT, B_ALIGN_CENTER}) {
        ASSERT_TRUE(fWindow->Lock());
        view->SetAlignment(align);
        // Each alignment starts from an empty text that has been drawn, which matches the width of
        // 0 that `before` starts with.
        view->SetText("");
        fWindow->Unlock();
        Sync();
        float before = 0;
        for (const char* text : texts) {
            std::string when = std::string("\"") + text + "\" aligned " + std::to_string(align);
            ASSERT_TRUE(fWindow->Lock());
            // Cleared under the same lock that sets the text, so the updates counted are those
            // this text causes.
            view->updates.clear();
            view->SetText(text);
            // The wider of the old and the new text, since both places need painting. It has to be
            // worked out before `before` takes the new width in the next line.
            float width = std::max(std::ceil(view->StringWidth(text)), before);
            before = std::ceil(view->StringWidth(text));
            fWindow->Unlock();
            Sync();
            std::vector<uint32> shown = pixels();
            ASSERT_TRUE(fWindow->Lock());
            // Copied before the full Invalidate() below, which adds an update of its own to the
            // list.
            std::vector<BRect> updates = view->updates;
            view->Invalidate();
            fWindow->Unlock();
            Sync();
            EXPECT_TRUE(shown == pixels()) << when << ": not what a whole redraw shows";
            // Short texts, old and new: far less than the view's width is
            // drawn again.
            if (width < 150) {
                ASSERT_EQ(updates.size(), 1u) << when;
                // Width() is one less than the pixels. The bound is half of the view's 400, loose
                // enough for any font that keeps the text under 150.
                EXPECT_LT(updates[0].Width() + 1, 200) << when;
            }
        }
    }
}

// Messages queued together (a frame's status texts) are drawn once, after
// the last: the window shows the last text, drawn a single time, exactly as
// a whole redraw shows it.
TEST_F(WindowTest, BurstOfTextsIsDrawnOnceWithTheLast)
{
    // Counts the calls of Draw(), which is how the test tells one repaint from five that end in
    // the same pixels.
    struct Counting : BStringView {
        Counting() : BStringView(BRect(0, 0, 299, 19), "status", "", B_FOLLOW_NONE, B_WILL_DRAW) {}
        int draws = 0;
        void Draw(BRect r) override
        {
            draws++;
            BStringView::Draw(r);
        }
    };
    struct TextWindow : TestWindow {
        using TestWindow::TestWindow;
        Counting* view = nullptr;
        void MessageReceived(BMessage* m) override
        {
            const char* text;
            // Sets the text from within the window's message loop, where several waiting messages
            // can be taken before the view is drawn.
            if (m->what == 'text' && m->FindString("text", &text) == B_OK)
                view->SetText(text);
            else
                TestWindow::MessageReceived(m);
        }
    };
    TextWindow* window =
        new TextWindow(BRect(kWindowAt.x, kWindowAt.y, kWindowAt.x + 299, kWindowAt.y + 39));
    fWindow = window;
    // Set before Show(), so the view is there when the first text message can be handled.
    window->view = new Counting();
    fWindow->AddChild(window->view);
    ShowAndSync();
    const char* texts[] = {"Fetching bitmap...", "1024/65536", "65536/65536",
                           "Calculating delta...", "Ok"};
    // Queued while the window is locked: its thread finds them all waiting.
    ASSERT_TRUE(fWindow->Lock());
    // Showing the window has already drawn the view. The count starts again here, under the lock,
    // before any of the texts can be handled.
    window->view->draws = 0;
    for (const char* text : texts) {
        BMessage m('text');
        m.AddString("text", text);
        fWindow->PostMessage(&m);
    }
    fWindow->Unlock();
    Sync();
    std::vector<uint32> shown, redrawn;
    int32 w, h;
    kit::window_pixels(fWindow, &shown, &w, &h);
    ASSERT_TRUE(fWindow->Lock());
    EXPECT_STREQ(window->view->Text(), "Ok");
    // Five changes, one repaint: each marks its part of the view as invalid, and the drawing
    // happens when the queued messages are done.
    EXPECT_EQ(window->view->draws, 1);
    window->view->Invalidate();
    fWindow->Unlock();
    Sync();
    kit::window_pixels(fWindow, &redrawn, &w, &h);
    EXPECT_TRUE(shown == redrawn) << "the last text is not what a whole redraw shows";
}

TEST_F(WindowTest, DrawingFromAnotherThreadIsInTheBackingStoreAtOnce)
{
    Make();
    HookView* view = new HookView(BRect(10, 10, 49, 49));
    view->SetViewColor(rgb(255, 255, 255));
    fWindow->AddChild(view);
    ShowAndSync();
    std::thread worker([&] {
        // Any thread may draw as long as it holds the window's lock.
        ASSERT_TRUE(fWindow->Lock());
        view->SetHighColor(rgb(200, 0, 100));
        view->FillRect(BRect(0, 0, 3, 3));
        // Visible before the lock is given back and without any update.
        EXPECT_EQ(Pixel(10, 10), rgb(200, 0, 100));
        // The square runs from 0 to 3 in a view placed at 10, so (13, 13) is its last pixel and
        // (14, 14) the first beyond it.
        EXPECT_EQ(Pixel(13, 13), rgb(200, 0, 100));
        EXPECT_EQ(Pixel(14, 14), rgb(255, 255, 255));
        fWindow->Unlock();
    });
    // The thread uses the test's variables by reference and has to end before they do.
    worker.join();
}

TEST_F(WindowTest, ComposedScreenShowsTheWindowWhereItWasPlaced)
{
    Make();
    HookView* view = new HookView(BRect(0, 0, 9, 9));
    view->SetViewColor(rgb(1, 2, 3));
    fWindow->AddChild(view);
    ShowAndSync();
    // Screen point (100, 50) is the window's (0, 0). At (110, 60) the view of ten pixels has ended
    // and the window's background shows, and at x = 99 the window hasn't begun.
    EXPECT_EQ(kit::screen_pixel(100, 50), rgb(1, 2, 3));
    EXPECT_EQ(kit::screen_pixel(109, 59), rgb(1, 2, 3));
    EXPECT_EQ(kit::screen_pixel(110, 60), ui_color(B_PANEL_BACKGROUND_COLOR));
    EXPECT_NE(kit::screen_pixel(99, 50), rgb(1, 2, 3));
    EXPECT_EQ(BScreen().Frame(), BRect(0, 0, 1023, 767));
    EXPECT_EQ(fWindow->Frame(), BRect(100, 50, 299, 199));
}

TEST_F(WindowTest, DisabledUpdatesHoldPresentationUntilTheChangeIsDrawn)
{
    Make();
    HookView* mover = new HookView(BRect(0, 0, 9, 9), "mover");
    mover->SetViewColor(rgb(0, 200, 0));
    bool heldWhileDisabled = false, presentedAfter = false;
    rgb_color atNewPlace = {};
    // In the window's thread, as a layout pass runs.
    mover->down = [&](HookView* v, BPoint) {
        // These calls run inside MouseDown(), so the window's own loop can't present or update
        // anything in between, and what changes is due to the calls themselves.
        BWindow* w = v->Window();
        w->DisableUpdates();
        w->BeginViewTransaction();
        v->MoveTo(50, 50);
        v->SetHighColor(rgb(9, 9, 9));
        v->FillRect(BRect(0, 0, 1, 1)); // drawn at once, but not shown yet
        // Flushing sends the drawing on, yet while updates are disabled it must not reach the
        // screen; the next line finds it still pending.
        w->Flush();
        heldWhileDisabled = kit::window_has_unpresented_changes(w);
        w->EndViewTransaction();
        w->EnableUpdates();
        // Read before the hook returns, which shows that EnableUpdates() itself draws and presents
        // what was held back. Point (55, 55) lies in the view's new place but outside the small
        // grey square, so it shows the view colour.
        atNewPlace = kit::window_pixel(w, 55, 55);
        presentedAfter = !kit::window_has_unpresented_changes(w);
    };
    fWindow->AddChild(mover);
    ShowAndSync();
    kit::inject_click(Screen(5, 5));
    Sync();
    EXPECT_TRUE(heldWhileDisabled);
    EXPECT_EQ(atNewPlace, rgb(0, 200, 0));
    EXPECT_TRUE(presentedAfter);
    // The place the view left is painted with the window's background by the same change.
    EXPECT_EQ(Pixel(5, 5), ui_color(B_PANEL_BACKGROUND_COLOR));
}

// ---- input --------------------------------------------------------------

TEST_F(WindowTest, MouseEventMaskKeepsMovesComingUntilTheRelease)
{
    Make();
    HookView* view = new HookView(BRect(10, 10, 49, 49));
    std::vector<std::pair<BPoint, uint32>> moves;
    std::vector<BPoint> ups;
    view->down = [](HookView* v, BPoint) {
        // Asked for while the button goes down, the mask holds until the release. It sends moves
        // to this view even when the pointer is over a child, elsewhere in the window or outside
        // it.
        v->SetMouseEventMask(B_POINTER_EVENTS,
                             B_LOCK_WINDOW_FOCUS | B_SUSPEND_VIEW_FOCUS | B_NO_POINTER_HISTORY);
    };
    view->moved = [&](HookView*, BPoint p, uint32 transit) { moves.push_back({p, transit}); };
    view->up = [&](HookView*, BPoint p) { ups.push_back(p); };
    // A move over this child while tracking goes to the tracking view.
    HookView* strip = new HookView(BRect(30, 0, 39, 9), "strip");
    int stripMoves = 0;
    strip->moved = [&](HookView*, BPoint, uint32) { stripMoves++; };
    view->AddChild(strip);
    fWindow->AddChild(view);
    ShowAndSync();

    kit::inject_mouse_move(Screen(20, 20));
    kit::inject_mouse_down(Screen(20, 20));
    kit::inject_mouse_move(Screen(25, 20));
    kit::inject_mouse_move(Screen(45, 15));   // over the child
    kit::inject_mouse_move(Screen(150, 120)); // in the window, off the view
    kit::inject_mouse_move(Screen(-40, 300)); // off the window as well
    kit::inject_mouse_up(Screen(-40, 300));
    kit::inject_mouse_move(Screen(160, 120)); // after the release: not ours
    Sync();

    ASSERT_TRUE(fWindow->Lock());
    // Positions are in the view's coordinates, the window's less 10, and may be negative. Leaving
    // the view is reported once as an exit and later moves as outside. The move after the release
    // is over the bare window and adds no entry.
    std::vector<std::pair<BPoint, uint32>> expect = {{BPoint(10, 10), B_ENTERED_VIEW},
                                                     {BPoint(15, 10), B_INSIDE_VIEW},
                                                     {BPoint(35, 5), B_INSIDE_VIEW},
                                                     {BPoint(140, 110), B_EXITED_VIEW},
                                                     {BPoint(-50, 290), B_OUTSIDE_VIEW}};
    // The loop below indexes both lists by the expected size, so a different length has to stop
    // the test here.
    ASSERT_EQ(moves.size(), expect.size());
    for (size_t i = 0; i < expect.size(); i++) {
        EXPECT_EQ(moves[i].first, expect[i].first) << i;
        EXPECT_EQ(moves[i].second, expect[i].second) << i;
    }
    EXPECT_EQ(stripMoves, 0);
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0], BPoint(-50, 290));
    fWindow->Unlock();
}

TEST_F(WindowTest, MouseDownSeesItsMessageAsCurrentMessage)
{
    Make();
    HookView* view = new HookView(BRect(50, 60, 69, 79));
    // No field that is looked up can be -1, so this value left over means the field was not found.
    int32 mods = -1, buttons = -1, clicks = -1;
    BPoint where, viewWhere, local;
    view->down = [&](HookView* v, BPoint p) {
        // The message is current only while it is being handled, so the hook copies its fields out
        // for the checks made later.
        BMessage* m = v->Window()->CurrentMessage();
        ASSERT_NE(m, nullptr);
        m->FindInt32("modifiers", &mods);
        m->FindInt32("buttons", &buttons);
        m->FindInt32("clicks", &clicks);
        m->FindPoint("where", &where);
        m->FindPoint("be:view_where", &viewWhere);
        local = p;
    };
    fWindow->AddChild(view);
    ShowAndSync();
    kit::inject_mouse_down(Screen(55, 63), B_SECONDARY_MOUSE_BUTTON, B_SHIFT_KEY, 2);
    kit::inject_mouse_up(Screen(55, 63));
    Sync();
    ASSERT_TRUE(fWindow->Lock());
    // Masked, because other modifier bits may be set along with Shift.
    EXPECT_EQ(mods & B_SHIFT_KEY, B_SHIFT_KEY);
    EXPECT_EQ(buttons, B_SECONDARY_MOUSE_BUTTON);
    EXPECT_EQ(clicks, 2);
    // The message gives the point in the window and, under its own name, in the view. With the
    // view at (50, 60), the window's (55, 63) is (5, 3), the same point MouseDown() is given.
    EXPECT_EQ(where, BPoint(55, 63));
    EXPECT_EQ(viewWhere, BPoint(5, 3));
    EXPECT_EQ(local, BPoint(5, 3));
    fWindow->Unlock();
}

TEST_F(WindowTest, PulseReachesOnlyViewsThatAskForIt)
{
    Make();
    // Counted in the window's thread and read by the loop below without the lock, hence atomic.
    std::atomic<int> pulses{0}, others{0};
    HookView* wants = new HookView(BRect(0, 0, 9, 9), "wants", B_WILL_DRAW | B_PULSE_NEEDED);
    wants->pulse = [&](HookView*) { pulses++; };
    HookView* not_ = new HookView(BRect(20, 0, 29, 9), "not");
    not_->pulse = [&](HookView*) { others++; };
    fWindow->AddChild(wants);
    fWindow->AddChild(not_);
    // Rates are in microseconds: half a second to begin with, then 10 milliseconds so the test
    // needn't wait long.
    EXPECT_EQ(fWindow->PulseRate(), 500000);
    fWindow->SetPulseRate(10000);
    ShowAndSync();
    // Waits three seconds at most and stops at the third pulse, so a busy machine doesn't fail the
    // test and a quick one isn't held up.
    bigtime_t until = system_time() + 3000000;
    while (pulses < 3 && system_time() < until)
        snooze(5000);
    EXPECT_GE(pulses.load(), 3);
    EXPECT_EQ(others.load(), 0);
}

TEST_F(WindowTest, ResizeToQueuesWindowResizedAndLaysOutChildren)
{
    Make();
    // Leaves 10 pixels free on each side of the window, a margin it must keep when the window
    // grows.
    HookView* all = new HookView(BRect(10, 10, 189, 139), "all", B_FRAME_EVENTS, B_FOLLOW_ALL);
    std::vector<BPoint> viewSizes;
    all->resized = [&](HookView*, float w, float h) { viewSizes.push_back(BPoint(w, h)); };
    HookView* right = new HookView(BRect(180, 0, 189, 9), "right", 0, B_FOLLOW_RIGHT);
    HookView* none = new HookView(BRect(0, 140, 9, 149), "none", 0, B_FOLLOW_NONE);
    fWindow->AddChild(all);
    fWindow->AddChild(right);
    fWindow->AddChild(none);
    ShowAndSync();

    ASSERT_TRUE(fWindow->Lock());
    fWindow->ResizeTo(299, 199);
    EXPECT_EQ(fWindow->Bounds(), BRect(0, 0, 299, 199));
    // The lock keeps the window's thread from taking the message, so it can still be looked at in
    // the queue. The bounds have changed already, but FrameResized() waits for this message.
    BMessage* queued = fWindow->MessageQueue()->FindMessage(B_WINDOW_RESIZED, 0);
    ASSERT_NE(queued, nullptr);
    float w = 0, h = 0;
    queued->FindFloat("width", &w);
    queued->FindFloat("height", &h);
    EXPECT_EQ(w, 299);
    EXPECT_EQ(h, 199);
    EXPECT_TRUE(fWindow->resizes.empty()); // not yet: it comes from the queue
    fWindow->Unlock();
    Sync();

    ASSERT_TRUE(fWindow->Lock());
    ASSERT_EQ(fWindow->resizes.size(), 1u);
    EXPECT_EQ(fWindow->resizes[0], BPoint(299, 199));
    // The window grew by 100 across and 50 down. The view that follows all sides stretches by that
    // much, the one on the right moves from 180 to 280, and the last stays where it was.
    EXPECT_EQ(all->Frame(), BRect(10, 10, 289, 189));
    EXPECT_EQ(right->Frame(), BRect(280, 0, 289, 9));
    EXPECT_EQ(none->Frame(), BRect(0, 140, 9, 149));
    ASSERT_EQ(viewSizes.size(), 1u);
    // From 10 to 289 and from 10 to 189, that is 279 and 179 as BRect counts. The view hears of it
    // once.
    EXPECT_EQ(viewSizes[0], BPoint(279, 179));
    fWindow->Unlock();
    int32 sw, sh;
    std::vector<uint32> pixels;
    kit::window_pixels(fWindow, &pixels, &sw, &sh);
    // The backing store has grown with the window: 300 pixels for a width of 299.
    EXPECT_EQ(sw, 300);
    EXPECT_EQ(sh, 200);
}

TEST_F(WindowTest, UserResizeKeepsToTheSizeLimits)
{
    Make();
    ASSERT_TRUE(fWindow->Lock());
    // The order is minimum and maximum width, then minimum and maximum height.
    fWindow->SetSizeLimits(100, 250, 80, 120);
    fWindow->Unlock();
    ShowAndSync();
    // One value is too large and one too small, so both ends are tried: 400 is cut to 250 and 50
    // is raised to 80.
    kit::inject_user_resize(fWindow, 400, 50);
    Sync();
    ASSERT_TRUE(fWindow->Lock());
    EXPECT_EQ(fWindow->Bounds(), BRect(0, 0, 250, 80));
    ASSERT_FALSE(fWindow->resizes.empty());
    EXPECT_EQ(fWindow->resizes.back(), BPoint(250, 80));
    fWindow->Unlock();
}

TEST_F(WindowTest, CtrlShortcutReachesTheWindow)
{
    Make();
    // It holds the focus, so it gets the keys that match no shortcut and shows that they weren't
    // swallowed.
    HookView* focus = new HookView(BRect(0, 0, 9, 9), "focus", B_WILL_DRAW | B_NAVIGABLE);
    std::vector<std::string> keys;
    focus->key = [&](HookView*, const char* bytes) { keys.push_back(bytes); };
    fWindow->AddChild(focus);
    fWindow->AddShortcut('z', 0, new BMessage('zoom'));
    // The modifiers given here are those wanted besides the command key, so this one needs Shift
    // as well.
    fWindow->AddShortcut('f', B_SHIFT_KEY, new BMessage('fuls'));
    ASSERT_TRUE(fWindow->Lock());
    focus->MakeFocus(true);
    fWindow->Unlock();
    ShowAndSync();
    kit::inject_key("z", 0, B_COMMAND_KEY | B_CONTROL_KEY);
    kit::inject_key("z", 0, 0);                             // plain z: text
    kit::inject_key("f", 0, B_COMMAND_KEY | B_CONTROL_KEY); // Shift missing
    kit::inject_key("F", 0, B_COMMAND_KEY | B_CONTROL_KEY | B_SHIFT_KEY);
    Sync();
    ASSERT_TRUE(fWindow->Lock());
    std::vector<uint32> expect = {'zoom', 'fuls'};
    std::vector<uint32> got;
    // The window also notes messages of other kinds, which are left out here. The order of the two
    // is part of the check.
    for (uint32 w : fWindow->received)
        if (w == 'zoom' || w == 'fuls')
            got.push_back(w);
    EXPECT_EQ(got, expect);
    // The keys that were no shortcut went to the focus view.
    std::vector<std::string> expectKeys = {"z", "f"};
    EXPECT_EQ(keys, expectKeys);
    fWindow->Unlock();
}

TEST_F(WindowTest, TabMovesTheFocusOverNavigableViews)
{
    Make();
    HookView* a = new HookView(BRect(0, 0, 9, 9), "a", B_WILL_DRAW | B_NAVIGABLE);
    // Neither the box nor the view beside its child is navigable. Tab still has to go into the box
    // to find the view that is.
    HookView* box = new HookView(BRect(20, 0, 79, 39), "box");
    HookView* b = new HookView(BRect(0, 0, 9, 9), "b", B_WILL_DRAW | B_NAVIGABLE);
    HookView* skip = new HookView(BRect(20, 0, 29, 9), "skip");
    HookView* c = new HookView(BRect(100, 0, 109, 9), "c", B_WILL_DRAW | B_NAVIGABLE);
    std::string typed;
    c->key = [&](HookView*, const char* bytes) { typed += bytes; };
    box->AddChild(b);
    box->AddChild(skip);
    fWindow->AddChild(a);
    fWindow->AddChild(box);
    fWindow->AddChild(c);
    ShowAndSync();

    // The key is passed as a string, so the Tab byte needs a zero after it.
    const char tab[2] = {B_TAB, 0};
    std::vector<std::string> seen;
    // Synced before the focus is read, because the focus moves when the window's thread handles
    // the key.
    auto step = [&](uint32 mods) {
        kit::inject_key(tab, 0, mods);
        Sync();
        ASSERT_TRUE(fWindow->Lock());
        BView* f = fWindow->CurrentFocus();
        seen.push_back(f != NULL ? f->Name() : "-");
        fWindow->Unlock();
    };
    // With no focus yet, the first Tab takes the first navigable view. Two more go through the box
    // to the last one.
    step(0);
    step(0);
    step(0);
    // Typed while the last view has the focus. Its hook records the letter but not the Tab that
    // comes next, which leads back to the first view; with Shift the focus then wraps the other
    // way.
    kit::inject_key("x");
    step(0); // wraps around
    step(B_SHIFT_KEY);
    std::vector<std::string> expect = {"a", "b", "c", "a", "c"};
    EXPECT_EQ(seen, expect);
    EXPECT_EQ(typed, "x");
}

TEST_F(WindowTest, KeysNoViewTakesReachTheWindow)
{
    Make();
    HookView* box = new HookView(BRect(0, 0, 49, 49), "box");
    // It has no key hook, so the key goes to BView, which hands it on through the box to the
    // window.
    HookView* field = new HookView(BRect(0, 0, 9, 9), "field", B_WILL_DRAW | B_NAVIGABLE);
    box->AddChild(field);
    fWindow->AddChild(box);
    ShowAndSync();
    const char escape[2] = {B_ESCAPE, 0};
    kit::inject_key(escape); // no focus view
    ASSERT_TRUE(fWindow->Lock());
    field->MakeFocus(true);
    fWindow->Unlock();
    kit::inject_key(escape); // through the focus view and its parent
    Sync();
    ASSERT_TRUE(fWindow->Lock());
    int downs = 0;
    for (uint32 w : fWindow->received)
        downs += w == B_KEY_DOWN;
    // One press arrived with no view in between and one through two views. Either way the window
    // gets each press once.
    EXPECT_EQ(downs, 2);
    fWindow->Unlock();
}

TEST_F(WindowTest, DroppedTextAndCloseRequestsReachTheWindow)
{
    Make();
    ShowAndSync();
    kit::inject_text_drop(Screen(10, 10), "http://example.org/cam.jpg");
    // The window covers 100 to 299 across and 50 to 199 down, so this drop falls outside and must
    // leave no second link.
    kit::inject_text_drop(BPoint(5, 5), "http://nowhere/"); // off the window
    kit::inject_close(fWindow);
    Sync();
    ASSERT_TRUE(fWindow->Lock());
    ASSERT_EQ(fWindow->urls.size(), 1u);
    EXPECT_EQ(fWindow->urls[0], "http://example.org/cam.jpg");
    EXPECT_TRUE(fWindow->dropped);
    // The drop point is given in screen coordinates.
    EXPECT_EQ(fWindow->dropPoint, Screen(10, 10));
    EXPECT_EQ(fWindow->quitRequests.load(), 1);
    fWindow->Unlock();
}

TEST_F(WindowTest, RemovedViewsAreForgottenAndChildrenDieWithTheirParent)
{
    Make();
    // A class defined inside a function can't use the function's ordinary local variables, so the
    // counter is static.
    static std::atomic<int> alive{0};
    class Counted : public HookView
    {
    public:
        Counted(BRect r, const char* n) : HookView(r, n, B_WILL_DRAW | B_NAVIGABLE) { alive++; }
        ~Counted() override { alive--; }
    };
    Counted* parent = new Counted(BRect(0, 0, 49, 49), "parent");
    Counted* child = new Counted(BRect(0, 0, 9, 9), "child");
    parent->AddChild(child);
    fWindow->AddChild(parent);
    ShowAndSync();
    ASSERT_TRUE(fWindow->Lock());
    EXPECT_EQ(fWindow->FindView("child"), child);
    EXPECT_EQ(child->Parent(), parent);
    EXPECT_EQ(parent->Parent(), nullptr);
    // The focus is on the grandchild of the window, so removing its parent has to clear a focus
    // that lies deeper than the view removed.
    child->MakeFocus(true);
    // Removing a view takes it out of the window with all below it but deletes nothing: both are
    // still alive and now belong to the test.
    EXPECT_TRUE(fWindow->RemoveChild(parent));
    EXPECT_EQ(fWindow->CurrentFocus(), nullptr);
    EXPECT_EQ(child->Window(), nullptr);
    EXPECT_EQ(alive.load(), 2);
    // The child is deleted by its parent, so the count drops by two. Deleting the child as well
    // would free it twice.
    delete parent;
    EXPECT_EQ(alive.load(), 0);
    fWindow->Unlock();
}

// A picture for a person to look at (written next to the test's output),
// with the checks a person would make of it.
TEST_F(WindowTest, PictureWithTextLinesAndBitmaps)
{
    BBitmap photo(BRect(0, 0, 31, 23), B_RGB32);
    // Red grows by 8 a column, green by 10 a row, and blue falls as red grows. The first pixel is
    // (0, 0, 255) and the last, at column 31 and row 23, is (248, 230, 7).
    for (int y = 0; y < 24; y++)
        for (int x = 0; x < 32; x++)
            ((uint32*)photo.Bits())[y * photo.BytesPerRow() / 4 + x] =
                0xff000000u | ((x * 8) << 16) | ((y * 10) << 8) | (255 - x * 8);
    BBitmap ramp(BRect(0, 0, 255, 0), B_CMAP8);
    // Each pixel holds its own position as its palette index, so the strip shows the whole colour
    // map in order.
    for (int i = 0; i < 256; i++)
        ((uint8*)ramp.Bits())[i] = (uint8)i;

    Make();
    BPoint penAfter;
    float expectedPen = 0;
    HookView* view = new HookView(BRect(0, 0, 199, 149), "picture");
    view->SetViewColor(rgb(255, 255, 255));
    view->draw = [&](HookView* v, BRect) {
        v->SetHighColor(rgb(0, 0, 0));
        v->SetFont(be_plain_font);
        v->MovePenTo(6, 16);
        v->DrawString("Quorvel ");
        v->SetFont(be_bold_font);
        v->DrawString("bold");
        penAfter = v->PenLocation();
        BFont plain(be_plain_font), bold(be_bold_font);
        // The pen starts at 6 and moves on by the width of each piece in the font it was drawn
        // with, so the second piece begins where the first ended.
        expectedPen = 6 + plain.StringWidth("Quorvel ") + bold.StringWidth("bold");
        v->SetHighColor(rgb(0, 0, 255));
        v->StrokeRect(BRect(4, 24, 195, 30));
        v->SetHighColor(rgb(255, 0, 0));
        v->StrokeLine(BPoint(4, 34), BPoint(195, 60));
        // From 4 to 99 is 96 pixels and from 64 to 135 is 72, three times the photo's 32 by 24.
        v->DrawBitmap(&photo, photo.Bounds(), BRect(4, 64, 99, 135));
        // The grey ramp one pixel per index, the rest of the map squeezed in.
        v->DrawBitmap(&ramp, BRect(0, 0, 31, 0), BRect(104, 64, 135, 135));
        // Here 224 indexes share 60 pixels. The first 32 were drawn at one pixel each, and those
        // are the ones checked at the end.
        v->DrawBitmap(&ramp, BRect(32, 0, 255, 0), BRect(136, 64, 195, 135));
    };
    fWindow->AddChild(view);
    ShowAndSync();
    std::string path = std::string(QV_BUILD_DIR) + "/window_picture.png";
    EXPECT_EQ(kit::write_window_png(fWindow, path.c_str()), B_OK);

    EXPECT_FLOAT_EQ(penAfter.x, expectedPen);
    EXPECT_EQ(penAfter.y, 16);
    // Ink of the text lies above the baseline's descent, none to the right
    // of where the pen ended.
    int ink = 0, stray = 0;
    // Stops short of the blue frame at 24, so all dark pixels found belong to the text.
    for (int y = 0; y < 22; y++)
        for (int x = 0; x < 200; x++) {
            rgb_color c = Pixel(x, y);
            bool dark = c.red < 128 && c.green < 128 && c.blue < 128;
            // One pixel more than the pen's end is allowed, as the width needn't be whole and a
            // glyph's edge may touch the next column.
            if (dark && x <= (int)expectedPen + 1)
                ink++;
            else if (dark)
                stray++;
        }
    EXPECT_GT(ink, 60);
    EXPECT_EQ(stray, 0);
    EXPECT_EQ(Pixel(4, 24), rgb(0, 0, 255));
    EXPECT_EQ(Pixel(195, 30), rgb(0, 0, 255));
    EXPECT_EQ(Pixel(50, 27), rgb(255, 255, 255));
    EXPECT_EQ(Pixel(4, 34), rgb(255, 0, 0));
    EXPECT_EQ(Pixel(195, 60), rgb(255, 0, 0));
    // The photo's corners keep their colours when scaled three times up.
    EXPECT_EQ(Pixel(4, 64), rgb(0, 0, 255));
    // The last pixel of the scaled photo is the source's last corner unmixed: 31 x 8 = 248, 23 x
    // 10 = 230 and 255 - 248 = 7.
    EXPECT_EQ(Pixel(99, 135), rgb(248, 230, 7));
    for (int i : {0, 16, 24, 31})
        EXPECT_EQ(Pixel(104 + i, 100), system_colors()->color_list[i]) << i;
}

TEST_F(WindowTest, ClipboardKeepsTextWithoutASystemClipboard)
{
    std::string text;
    // Needs no window: the headless display of the suite is enough, and TearDown() does nothing
    // while fWindow is NULL.
    EXPECT_TRUE(kit::set_clipboard_text("http://example.org/a b"));
    EXPECT_TRUE(kit::get_clipboard_text(&text));
    EXPECT_EQ(text, "http://example.org/a b");
}

} // namespace
