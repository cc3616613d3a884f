// The layout window on the headless back end: size limits, resize flags,
// sizes, stale resize notifications and the layout that follows them.
#include <gtest/gtest.h>

#include <vector>

#include <AppDefs.h>
#include <TestDisplay.h>
#include <Message.h>
#include <MessageQueue.h>

#include "LytSpace.h"
#include "LytSplit.h"
#include "LytTestObjects.h"
#include "LytWindow.h"

using lyt::MinMax2;
using lyttest::Leaf;

namespace
{

// Counts resize notifications before handing them to lyt::Window, so a test can tell how often the
// window itself was told of a new size. The default frame 50..449 by 50..249 is 400 by 200 pixels;
// a BRect's width is right minus left, so Bounds() reports 399 by 199.
class LayoutWindow : public lyt::Window
{
public:
    explicit LayoutWindow(uint32 flags = B_NOT_ZOOMABLE | B_ASYNCHRONOUS_CONTROLS,
                          BRect frame = BRect(50, 50, 449, 249))
        : lyt::Window(frame, "layout", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, flags,
                      B_CURRENT_WORKSPACE)
    {
    }
    void FrameResized(float w, float h) override
    {
        fFrameResized++;
        lyt::Window::FrameResized(w, h);
    }
    int fFrameResized = 0;
};

// Counts without removing: FindMessage with an index returns the n-th queued message of that kind,
// and the first null ends the loop with n equal to the number found.
int PendingResizes(BWindow* w)
{
    int n = 0;
    BMessageQueue* q = w->MessageQueue();
    while (q->FindMessage(uint32(B_WINDOW_RESIZED), n) != nullptr)
        n++;
    return n;
}

// Values as GetSizeLimits gives them, each one less than the pixel count: a range of 300 pixels
// reads as 299.
struct Limits {
    float minW, maxW, minH, maxH;
};

Limits LimitsOf(BWindow* w)
{
    Limits l;
    w->GetSizeLimits(&l.minW, &l.maxW, &l.minH, &l.maxH);
    return l;
}

// Keeps every window made through Make and closes it after the test, so a test must not quit such
// a window itself.
class LytWindowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { kit::use_headless_display(1920, 1080); }
    void TearDown() override
    {
        for (BWindow* w : fWindows) {
            // Quit needs the looper locked by the caller. It also destroys the window, so the
            // pointer is not used again.
            if (w->Lock())
                w->Quit();
        }
    }
    LayoutWindow* Make(uint32 flags = B_NOT_ZOOMABLE | B_ASYNCHRONOUS_CONTROLS)
    {
        LayoutWindow* w = new LayoutWindow(flags);
        fWindows.push_back(w);
        return w;
    }
    std::vector<BWindow*> fWindows;
};

TEST_F(LytWindowTest, FixedWidthRootFixesTheWindow)
{
    // A width of 300..300 gives equal limits and sets the horizontal flag, while the height of
    // 50..1000 leaves the vertical one clear. AddObject has to shrink the window, which queues a
    // resize notification; the window's loop starts only at Show, so the message stays in the
    // queue to be inspected.
    LayoutWindow* w = Make();
    ASSERT_EQ(w->Bounds().Width(), 399);
    Leaf* root = new Leaf(MinMax2(300, 300, 50, 1000));
    w->AddObject(root);

    Limits l = LimitsOf(w);
    EXPECT_EQ(l.minW, 299);
    EXPECT_EQ(l.maxW, 299);
    EXPECT_EQ(l.minH, 49);
    EXPECT_EQ(l.maxH, 999);
    EXPECT_TRUE(w->Flags() & B_NOT_H_RESIZABLE);
    EXPECT_FALSE(w->Flags() & B_NOT_V_RESIZABLE);
    EXPECT_EQ(w->Bounds().Width(), 299) << "400 wide became 300";
    EXPECT_EQ(w->Bounds().Height(), 199) << "200 high is within the range";
    // Laid out at once with the new bounds.
    EXPECT_EQ(root->fSetSizeCalls, 1);
    EXPECT_EQ(root->fLastFrame, BRect(0, 0, 299, 199));
    EXPECT_EQ(PendingResizes(w), 1);

    // The root's range narrows to 200..200: the stale notification of the
    // earlier resize is dropped, the window resized, the root not yet laid
    // out.
    root->fRange = MinMax2(200, 200, 50, 1000);
    w->ReLayout();
    l = LimitsOf(w);
    EXPECT_EQ(l.minW, 199);
    EXPECT_EQ(l.maxW, 199);
    EXPECT_EQ(w->Bounds().Width(), 199);
    EXPECT_EQ(root->fSetSizeCalls, 1);
    // This has to be an ASSERT, because the next lookup dereferences the message. With exactly one
    // pending, index 0 must be the new notification, and its width of 199 instead of 299 proves
    // that the older one went.
    ASSERT_EQ(PendingResizes(w), 1);
    float width = 0;
    w->MessageQueue()->FindMessage(uint32(B_WINDOW_RESIZED), 0)->FindFloat("width", &width);
    EXPECT_EQ(width, 199);
    EXPECT_TRUE(w->Flags() & B_NOT_H_RESIZABLE) << "flags are decided by AddObject only";

    // The notification arrives: the root is laid out at the new size, once.
    w->Show();
    ASSERT_TRUE(kit::sync_window(w));
    // From Show on, the window's thread changes these counters and frames, so they are read with
    // the window locked.
    ASSERT_TRUE(w->Lock());
    EXPECT_EQ(w->fFrameResized, 1);
    EXPECT_EQ(root->fSetSizeCalls, 2);
    EXPECT_EQ(root->fLastFrame, BRect(0, 0, 199, 199));
    w->Unlock();
}

TEST_F(LytWindowTest, InvertedRangeTakesTheMinimum)
{
    // Both directions have min above max. The window takes 500 by 30 pixels, the two minimums,
    // which gives bounds of 499 by 29.
    LayoutWindow* w = Make();
    Leaf* root = new Leaf(MinMax2(500, 400, 30, 20));
    w->AddObject(root);
    EXPECT_EQ(w->Bounds().Width(), 499);
    EXPECT_EQ(w->Bounds().Height(), 29);
    EXPECT_EQ(root->fLastFrame, BRect(0, 0, 499, 29));
    // min == max is what fixes a direction; an inverted range does not.
    EXPECT_FALSE(w->Flags() & B_NOT_H_RESIZABLE);
}

TEST_F(LytWindowTest, ReLayoutInsideTheRangeLaysOutOnce)
{
    // The window's 400 by 200 pixels already lie within 100..1000 both ways, so no resize is
    // needed and each call lays the root out directly.
    LayoutWindow* w = Make();
    Leaf* root = new Leaf(MinMax2(100, 1000, 100, 1000));
    w->AddObject(root);
    EXPECT_FALSE(w->Flags() & (B_NOT_H_RESIZABLE | B_NOT_V_RESIZABLE));
    EXPECT_EQ(root->fSetSizeCalls, 1);
    // Taken as a baseline, so the later check covers only what ReLayout adds to the queue.
    int pending = PendingResizes(w);

    w->ReLayout();
    EXPECT_EQ(root->fSetSizeCalls, 2);
    EXPECT_EQ(root->fLastFrame, BRect(0, 0, 399, 199));
    EXPECT_EQ(w->Bounds(), BRect(0, 0, 399, 199));
    EXPECT_EQ(PendingResizes(w), pending) << "no resize";
}

TEST_F(LytWindowTest, RemoveThenAddDecidesAfresh)
{
    LayoutWindow* w = Make();
    Leaf* fixed = new Leaf(MinMax2(300, 300, 120, 120));
    Leaf* other = new Leaf(MinMax2(100, 1000, 50, 800));
    w->AddObject(fixed);
    EXPECT_TRUE(w->Flags() & B_NOT_H_RESIZABLE);
    EXPECT_TRUE(w->Flags() & B_NOT_V_RESIZABLE);

    // Asking to remove an object that was never added returns false and leaves the real root
    // attached, as the next check shows.
    EXPECT_FALSE(w->RemoveObject(other)) << "not the root";
    EXPECT_EQ(fixed->Window(), static_cast<BWindow*>(w));
    EXPECT_TRUE(w->RemoveObject(fixed));
    EXPECT_EQ(fixed->Window(), nullptr);
    EXPECT_FALSE(w->RemoveObject(fixed));
    // Removing changes neither the limits nor the size.
    EXPECT_EQ(LimitsOf(w).maxW, 299);
    EXPECT_EQ(w->Bounds().Width(), 299);

    // The window is still 300 by 120 pixels from the removed root. That fits 100..1000 by 50..800,
    // so only the limits and flags change, and both flags set for the fixed root are cleared
    // again.
    w->AddObject(other);
    Limits l = LimitsOf(w);
    EXPECT_EQ(l.minW, 99);
    EXPECT_EQ(l.maxW, 999);
    EXPECT_EQ(l.minH, 49);
    EXPECT_EQ(l.maxH, 799);
    EXPECT_FALSE(w->Flags() & (B_NOT_H_RESIZABLE | B_NOT_V_RESIZABLE));
    EXPECT_EQ(w->Bounds(), BRect(0, 0, 299, 119)) << "the old size fits the new range";
    EXPECT_EQ(other->fLastFrame, BRect(0, 0, 299, 119));
    delete fixed; // detached: the caller's
}

TEST_F(LytWindowTest, WindowNotResizableStaysSo)
{
    // B_NOT_RESIZABLE is not translated into the two directional flags, and a root with room both
    // ways adds neither.
    LayoutWindow* w = Make(B_NOT_RESIZABLE);
    w->AddObject(new Leaf(MinMax2(10, 1000, 10, 1000)));
    EXPECT_TRUE(w->Flags() & B_NOT_RESIZABLE);
    EXPECT_FALSE(w->Flags() & (B_NOT_H_RESIZABLE | B_NOT_V_RESIZABLE));

    // The root's width of 10..10 adds the horizontal flag. Its height can vary, yet the vertical
    // flag stays, since it came from the constructor and not from an earlier root.
    LayoutWindow* v = Make(B_NOT_V_RESIZABLE);
    v->AddObject(new Leaf(MinMax2(10, 10, 10, 1000)));
    EXPECT_TRUE(v->Flags() & B_NOT_H_RESIZABLE);
    EXPECT_TRUE(v->Flags() & B_NOT_V_RESIZABLE) << "constructed so, left alone";
}

TEST_F(LytWindowTest, InsetsAndReLayoutClimbToTheWindow)
{
    LayoutWindow* w = Make();
    w->SetInner(6); // the defaults of everything in the window
    lyt::HSplit* split = new lyt::HSplit;
    Leaf* leaf = new Leaf(MinMax2(10, 10000, 10, 10000));
    split->AddObject(leaf);
    w->AddObject(split);
    EXPECT_EQ(leaf->GetInnerLeft(), 6);
    EXPECT_EQ(split->GetParentSettings(), static_cast<const lyt::Settings*>(w));
    // The inset of 6 comes off each side of bounds 0..399 by 0..199: 399 - 6 = 393 and 199 - 6 =
    // 193.
    EXPECT_EQ(leaf->fLastFrame, BRect(6, 6, 393, 193));

    // A forced size changes the layout at the next ReLayout, which any
    // object can ask for.
    leaf->ForceWidth(100);
    leaf->ReLayout();
    // The forced 100 pixels plus 6 on each side make 112, so the width reads 111. The leaf gets
    // its new frame only when the resize notification is handled after Show, at 6..105.
    EXPECT_EQ(w->Bounds().Width(), 111);
    w->Show();
    ASSERT_TRUE(kit::sync_window(w));
    ASSERT_TRUE(w->Lock());
    EXPECT_EQ(leaf->fLastFrame, BRect(6, 6, 105, 193));
    w->Unlock();
}

TEST_F(LytWindowTest, UserResizeLaysOutInsideOneTransaction)
{
    LayoutWindow* w = Make();
    lyt::HSplit* split = new lyt::HSplit;
    Leaf* a = new Leaf;
    Leaf* b = new Leaf;
    split->AddObject(a);
    split->AddObject(b);
    w->AddObject(split);
    w->Show();
    ASSERT_TRUE(kit::sync_window(w));
    kit::inject_user_resize(w, 300, 150);
    ASSERT_TRUE(kit::sync_window(w));
    ASSERT_TRUE(w->Lock());
    EXPECT_EQ(w->Bounds(), BRect(0, 0, 299, 149));
    // Each child has an inset of 4 on every side, so 300 - 4 * 4 = 284 pixels are shared as 142
    // each: 4..145 and 154..295. The 8 pixels between them are the two facing insets.
    EXPECT_EQ(a->fLastFrame, BRect(4, 4, 145, 145));
    EXPECT_EQ(b->fLastFrame, BRect(154, 4, 295, 145));
    // Handling the resize must leave no view transaction open once it is done.
    EXPECT_FALSE(w->InViewTransaction());
    w->Unlock();
}

// A leaf that counts the kit's frame notifications.
class FrameCounter : public BView, public lyt::Object
{
public:
    // B_FRAME_EVENTS is what makes the kit call FrameMoved and FrameResized. BView is the first
    // base, so it is already constructed when Object receives this.
    FrameCounter() : BView(BRect(0, 0, 0, 0), "counter", 0, B_FRAME_EVENTS), Object(this) {}
    lyt::MinMax2 GetMinMaxSize() override { return lyt::MinMax2(0, 10000, 0, 10000); }
    void FrameMoved(BPoint) override { fMoved++; }
    void FrameResized(float, float) override { fResized++; }
    int fMoved = 0;
    int fResized = 0;
};

TEST_F(LytWindowTest, SetSizeTouchesTheViewOnlyWhenNeeded)
{
    LayoutWindow* w = Make();
    lyt::HSplit* split = new lyt::HSplit;
    FrameCounter* c = new FrameCounter;
    split->AddObject(c);
    w->AddObject(split);
    // Attaching and the first layout may already have sent notifications, so the counts start
    // again here.
    c->fMoved = c->fResized = 0;

    c->SetSize(c->BView::Frame());
    EXPECT_EQ(c->fMoved + c->fResized, 0) << "the same frame: nothing";
    // Sets a known frame of 50 by 30 pixels. The next call keeps that size and changes only the
    // position; the one after keeps the position and widens it to 60.
    c->SetSize(BRect(10, 10, 59, 39));
    c->fMoved = c->fResized = 0;
    c->SetSize(BRect(20, 30, 69, 59));
    EXPECT_EQ(c->fMoved, 1);
    EXPECT_EQ(c->fResized, 0) << "a move alone never resizes";
    c->SetSize(BRect(20, 30, 79, 59));
    EXPECT_EQ(c->fMoved, 1);
    EXPECT_EQ(c->fResized, 1);
}

// A leaf that asks, on each click, whether the click belongs to its parent.
class ShiftProbe : public Leaf
{
public:
    void MouseDown(BPoint where) override { fAnswers.push_back(SendMouseEventToParent()); }
    std::vector<bool> fAnswers;
};

TEST_F(LytWindowTest, ShiftClickIsForTheParent)
{
    LayoutWindow* w = Make();
    lyt::HSplit* split = new lyt::HSplit;
    ShiftProbe* probe = new ShiftProbe;
    split->AddObject(probe);
    w->AddObject(split);
    // Not in a window, or no message being handled: never.
    ShiftProbe loose;
    EXPECT_FALSE(loose.SendMouseEventToParent());
    EXPECT_FALSE(probe->SendMouseEventToParent());

    w->Show();
    ASSERT_TRUE(kit::sync_window(w));
    // Injected clicks take screen coordinates. The point (50, 50) falls on the probe, the only
    // child, which fills the window apart from its insets.
    BPoint inside = w->ConvertToScreen(BPoint(50, 50));
    kit::inject_mouse_down(inside, 1, B_SHIFT_KEY);
    kit::inject_mouse_up(inside, B_SHIFT_KEY);
    kit::inject_mouse_down(inside, 1, 0);
    kit::inject_mouse_up(inside, 0);
    // Another modifier held along with Shift does not change the answer.
    kit::inject_mouse_down(inside, 1, B_SHIFT_KEY | B_CONTROL_KEY);
    kit::inject_mouse_up(inside, 0);
    ASSERT_TRUE(kit::sync_window(w));
    ASSERT_TRUE(w->Lock());
    EXPECT_EQ(probe->fAnswers, (std::vector<bool>{true, false, true}));
    w->Unlock();
}

TEST_F(LytWindowTest, ContainerColoursTakenOnAttach)
{
    // Colours are set before the tree joins the window, because the views pick them up when
    // attached. The column has none of its own and climbs to the window's; the row's own colour
    // wins over it and is passed on to the space.
    LayoutWindow* w = Make();
    w->SetColor(make_color(10, 20, 30));
    lyt::VSplit* column = new lyt::VSplit;
    lyt::HSplit* row = new lyt::HSplit;
    row->SetColor(make_color(200, 100, 50));
    lyt::Space* space = new lyt::Space;
    row->AddObject(space);
    column->AddObject(row);
    w->AddObject(column);
    EXPECT_EQ(column->ViewColor(), make_color(10, 20, 30)) << "inherited from the window";
    EXPECT_EQ(row->ViewColor(), make_color(200, 100, 50));
    EXPECT_EQ(space->ViewColor(), make_color(200, 100, 50)) << "the parent's view colour";
}

TEST(LytWindowDeathTest, AddObjectPreconditions)
{
    // The kit may have threads running by now: re-run the test in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // This suite does not use the fixture, so it sets up the display itself. The re-run child
    // executes this line too.
    kit::use_headless_display(1920, 1080);
    EXPECT_DEATH(
        {
            LayoutWindow w;
            w.AddObject(nullptr);
        },
        "Assertion failed: object != NULL, file lyt/core/Window.cpp, line 132, function void "
        "lyt::Window::AddObject\\(class lyt::Object \\*\\)");
    // The first AddObject must succeed and the second must abort, since a window holds one root at
    // a time. Both windows exist only in the child process, so nothing is left to close here.
    EXPECT_DEATH(
        {
            LayoutWindow* w = new LayoutWindow;
            w->AddObject(new Leaf);
            w->AddObject(new Leaf);
        },
        "Assertion failed: fRoot == NULL, file lyt/core/Window.cpp, line 133");
}

} // namespace
