// The adapters of the kit's controls and the box container: ranges from
// the controls' preferred sizes, placement, and clicks handed to the parent.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <TestDisplay.h>
#include <Menu.h>
#include <MenuItem.h>
#include <Message.h>
#include <PopUpMenu.h>

#include "LytBBox.h"
#include "LytBButton.h"
#include "LytBCheckBox.h"
#include "LytBMenuBar.h"
#include "LytBMenuField.h"
#include "LytBStringView.h"
#include "LytBTextControl.h"
#include "LytSplit.h"
#include "LytTestObjects.h"
#include "LytWindow.h"

using lyt::MinMax2;
using lyttest::Leaf;

namespace
{

void ExpectRange(const MinMax2& r, float hmin, float hmax, float vmin, float vmax)
{
    EXPECT_EQ(r.horz.min, hmin);
    EXPECT_EQ(r.horz.max, hmax);
    EXPECT_EQ(r.vert.min, vmin);
    EXPECT_EQ(r.vert.max, vmax);
}

// An adapter whose control answers a chosen preferred size (platform units).
template <class Adapter> class Sized : public Adapter
{
public:
    template <class... Args> explicit Sized(Args... args) : Adapter(args...) {}
    void GetPreferredSize(float* w, float* h) override
    {
        *w = fW;
        *h = fH;
    }
    float fW = 74;
    float fH = 23;
};

class LytAdapterTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { kit::use_headless_display(1920, 1080); }
};

TEST_F(LytAdapterTest, RangesFromPreferredSize)
{
    Sized<lyt::BButton> button("OK", nullptr, B_WILL_DRAW);
    ExpectRange(button.GetMinMaxSize(), 75, 150, 24, 24);
    Sized<lyt::BCheckBox> check("On", nullptr, B_WILL_DRAW);
    ExpectRange(check.GetMinMaxSize(), 75, 75, 24, 24);
    Sized<lyt::BMenuBar> bar("", B_ITEMS_IN_ROW);
    ExpectRange(bar.GetMinMaxSize(), 1, 10000, 24, 24);
    Sized<lyt::BMenuField> field(new BPopUpMenu("crap"), uint32(B_WILL_DRAW));
    ExpectRange(field.GetMinMaxSize(), 75, 75, 24, 24);
    EXPECT_TRUE(field.Flags() & B_FRAME_EVENTS);
    Sized<lyt::BStringView> fixedText("Refresh:", true, B_WILL_DRAW);
    ExpectRange(fixedText.GetMinMaxSize(), 75, 75, 24, 24);
    Sized<lyt::BStringView> freeText("", false, B_WILL_DRAW);
    ExpectRange(freeText.GetMinMaxSize(), 0, 10000, 24, 24);
    Sized<lyt::BTextControl> text("x", nullptr, B_WILL_DRAW);
    ExpectRange(text.GetMinMaxSize(), 32, 10000, 24, 24);

    // Asked at every call: a new preferred size counts at once.
    button.fW = 99;
    ExpectRange(button.GetMinMaxSize(), 100, 200, 24, 24);
}

TEST_F(LytAdapterTest, ButtonCentredInAWideCell)
{
    lyt::VSplit column;
    column.SetInner(0);
    Sized<lyt::BButton>* button = new Sized<lyt::BButton>("OK", nullptr, B_WILL_DRAW);
    column.AddObject(button);
    column.SetSize(BRect(0, 0, 199, 23));
    EXPECT_EQ(button->BView::Frame(), BRect(25, 0, 174, 23));
}

TEST_F(LytAdapterTest, RealControlsReportTheirLabels)
{
    lyt::BButton shortButton("Use", nullptr, B_WILL_DRAW);
    lyt::BButton longButton("Frame-change action", nullptr, B_WILL_DRAW);
    MinMax2 s = shortButton.GetMinMaxSize();
    MinMax2 l = longButton.GetMinMaxSize();
    EXPECT_GT(s.horz.min, 10);
    EXPECT_GT(l.horz.min, s.horz.min);
    EXPECT_EQ(s.horz.max, 2 * s.horz.min);
    EXPECT_EQ(s.vert.min, s.vert.max);
    shortButton.SetLabel("Frame-change action");
    EXPECT_EQ(shortButton.GetMinMaxSize().horz.min, l.horz.min) << "a new label counts";

    lyt::BStringView a("Port", true, B_WILL_DRAW);
    lyt::BStringView b("Proxy host", true, B_WILL_DRAW);
    EXPECT_LT(a.GetMinMaxSize().horz.max, b.GetMinMaxSize().horz.max);
}

TEST_F(LytAdapterTest, BoxRanges)
{
    // No label, no child: the border alone.
    lyt::BBox empty(nullptr, B_FANCY_BORDER);
    ExpectRange(empty.GetMinMaxSize(), 4, 4, 4, 4);

    // A label view of 100 by 40 pixels: border top 37, label room 117 by 40.
    lyt::BBox viewBox(nullptr, B_FANCY_BORDER);
    viewBox.SetLabel(new BView(BRect(0, 0, 99, 39), "label", 0, 0));
    BRect border;
    BPoint room;
    viewBox.GetFrameSize(&border, &room);
    EXPECT_EQ(border, BRect(2, 37, 2, 2));
    EXPECT_EQ(room, BPoint(117, 40));
    ExpectRange(viewBox.GetMinMaxSize(), 121, 121, 42, 42);

    // A text label: its room follows the box's font.
    lyt::BBox textBox("Frame-change action", B_FANCY_BORDER);
    font_height fh;
    textBox.GetFontHeight(&fh);
    float lh = std::ceil(fh.ascent + fh.descent + fh.leading);
    float w = std::ceil(textBox.StringWidth("Frame-change action")) + 17;
    textBox.GetFrameSize(&border, &room);
    EXPECT_EQ(border, BRect(2, lh, 2, 2));
    EXPECT_EQ(room, BPoint(w, lh));
    ExpectRange(textBox.GetMinMaxSize(), w + 4, w + 4, lh + 2, lh + 2);

    Leaf* child = new Leaf(MinMax2(200, 10000, 20, 20));
    child->fUseInner = false;
    textBox.AddObject(child);
    ExpectRange(textBox.GetMinMaxSize(), 204, 10004, lh + 22, lh + 22);
    textBox.SetSize(BRect(0, 0, 299, lh + 21));
    EXPECT_EQ(child->fLastFrame, BRect(2, lh, 297, lh + 19));
}

TEST_F(LytAdapterTest, BoxWithA60PixelLabel)
{
    // In the kit's plain font "Alarm 12" is 60 pixels wide and its line 14
    // high: border top 14 (the label's whole line), label room 77 by 14.
    lyt::BBox box("Alarm 12", B_FANCY_BORDER);
    font_height fh;
    box.GetFontHeight(&fh);
    ASSERT_EQ(std::ceil(fh.ascent + fh.descent + fh.leading), 14) << "the plain font changed";
    ASSERT_EQ(std::ceil(box.StringWidth("Alarm 12")), 60) << "the plain font changed";
    ExpectRange(box.GetMinMaxSize(), 81, 81, 16, 16);
    Leaf* child = new Leaf(MinMax2(200, 10000, 20, 20));
    child->fUseInner = false;
    box.AddObject(child);
    ExpectRange(box.GetMinMaxSize(), 204, 10004, 36, 36);
}

TEST_F(LytAdapterTest, BoxPlacesItsChildWithInsetsAndAlignment)
{
    lyt::BBox box(nullptr, B_FANCY_BORDER);
    Leaf* child = new Leaf(MinMax2(10, 50, 10, 20));
    box.AddObject(child, 0x11, 1.0f);
    // With the default insets of 4: 58 by 28 at most, at the top left.
    ExpectRange(box.GetMinMaxSize(), 22, 62, 22, 32);
    box.SetSize(BRect(0, 0, 99, 99));
    EXPECT_EQ(child->fLastFrame, BRect(6, 6, 55, 25));
}

class Recorder : public lyt::HSplit
{
public:
    void MouseDown(BPoint where) override { fDowns.push_back(where); }
    void MouseUp(BPoint where) override { fUps.push_back(where); }
    std::vector<BPoint> fDowns, fUps;
};

class ClickWindow : public lyt::Window
{
public:
    ClickWindow()
        : lyt::Window(BRect(100, 100, 399, 199), "clicks", B_TITLED_WINDOW_LOOK,
                      B_NORMAL_WINDOW_FEEL, B_NOT_ZOOMABLE | B_ASYNCHRONOUS_CONTROLS,
                      B_CURRENT_WORKSPACE)
    {
    }
    void MessageReceived(BMessage* m) override
    {
        if (m->what == 'bclk')
            fInvoked++;
        else
            lyt::Window::MessageReceived(m);
    }
    int fInvoked = 0;
};

TEST_F(LytAdapterTest, ShiftClickOnAButtonGoesToTheParent)
{
    ClickWindow* w = new ClickWindow;
    Recorder* row = new Recorder;
    lyt::BButton* button = new lyt::BButton("Press", new BMessage('bclk'), B_WILL_DRAW);
    lyt::BStringView* label = new lyt::BStringView("label", true, B_WILL_DRAW);
    row->AddObject(button);
    row->AddObject(label);
    w->AddObject(row);
    w->Show();
    ASSERT_TRUE(kit::sync_window(w));
    ASSERT_TRUE(w->Lock());
    BRect bf = button->BView::Frame();
    BRect lf = label->BView::Frame();
    BPoint onButton = w->ConvertToScreen(BPoint(bf.left + 5, bf.top + 5));
    BPoint onLabel = w->ConvertToScreen(BPoint(lf.left + 3, lf.top + 2));
    w->Unlock();

    kit::inject_click(onButton, 1, B_SHIFT_KEY);
    ASSERT_TRUE(kit::sync_window(w));
    ASSERT_TRUE(w->Lock());
    EXPECT_EQ(w->fInvoked, 0) << "the button did not see the press";
    ASSERT_EQ(row->fDowns.size(), 1u);
    EXPECT_EQ(row->fDowns[0], BPoint(bf.left + 5, bf.top + 5)) << "in the parent's coordinates";
    EXPECT_EQ(row->fUps.size(), 0u) << "the release went to the button";
    w->Unlock();

    kit::inject_click(onButton, 1, 0);
    ASSERT_TRUE(kit::sync_window(w));
    ASSERT_TRUE(w->Lock());
    EXPECT_EQ(w->fInvoked, 1);
    EXPECT_EQ(row->fDowns.size(), 1u);
    w->Unlock();

    // A label hands every click on, whatever the keys.
    kit::inject_click(onLabel, 1, 0);
    ASSERT_TRUE(kit::sync_window(w));
    ASSERT_TRUE(w->Lock());
    ASSERT_EQ(row->fDowns.size(), 2u);
    EXPECT_EQ(row->fDowns[1], BPoint(lf.left + 3, lf.top + 2));
    EXPECT_EQ(row->fUps.size(), 1u);
    w->Quit();
}

TEST_F(LytAdapterTest, ShiftClickOnCheckBoxAndMenuFieldGoesToTheParent)
{
    ClickWindow* w = new ClickWindow;
    Recorder* row = new Recorder;
    lyt::BCheckBox* check = new lyt::BCheckBox("Save frame", new BMessage('endi'), B_WILL_DRAW);
    BPopUpMenu* menu = new BPopUpMenu("crap");
    menu->AddItem(new BMenuItem("5 s", new BMessage('u05s')));
    lyt::BMenuField* field = new lyt::BMenuField(menu, B_WILL_DRAW | B_NAVIGABLE);
    row->AddObject(check);
    row->AddObject(field);
    w->AddObject(row);
    w->Show();
    ASSERT_TRUE(kit::sync_window(w));
    ASSERT_TRUE(w->Lock());
    BRect cf = check->BView::Frame();
    BRect ff = field->BView::Frame();
    w->Unlock();

    kit::inject_click(w->ConvertToScreen(BPoint(cf.left + 4, cf.top + 4)), 1, B_SHIFT_KEY);
    kit::inject_click(w->ConvertToScreen(BPoint(ff.left + 4, ff.top + 4)), 1, B_SHIFT_KEY);
    ASSERT_TRUE(kit::sync_window(w));
    ASSERT_TRUE(w->Lock());
    ASSERT_EQ(row->fDowns.size(), 2u);
    EXPECT_EQ(row->fDowns[0], BPoint(cf.left + 4, cf.top + 4));
    EXPECT_EQ(row->fDowns[1], BPoint(ff.left + 4, ff.top + 4));
    EXPECT_EQ(check->Value(), 0) << "the check box did not toggle";
    w->Unlock();

    kit::inject_click(w->ConvertToScreen(BPoint(cf.left + 4, cf.top + 4)), 1, 0);
    ASSERT_TRUE(kit::sync_window(w));
    ASSERT_TRUE(w->Lock());
    EXPECT_EQ(check->Value(), 1);
    EXPECT_EQ(row->fDowns.size(), 2u);
    w->Quit();
}

TEST_F(LytAdapterTest, LongerMenuItemLaysTheWindowOutAgain)
{
    ClickWindow* w = new ClickWindow;
    lyt::HSplit* row = new lyt::HSplit;
    BPopUpMenu* menu = new BPopUpMenu("crap");
    menu->SetRadioMode(true);
    menu->SetLabelFromMarked(true);
    menu->AddItem(new BMenuItem("1 s", new BMessage('u01s')));
    menu->AddItem(new BMenuItem("every 10 minutes", new BMessage('u10m')));
    menu->ItemAt(0)->SetMarked(true);
    lyt::BMenuField* field = new lyt::BMenuField(menu, B_WILL_DRAW | B_NAVIGABLE);
    Leaf* rest = new Leaf;
    row->AddObject(field);
    row->AddObject(rest);
    w->AddObject(row);
    w->Show();
    ASSERT_TRUE(kit::sync_window(w));
    ASSERT_TRUE(w->Lock());
    float before = field->BView::Frame().Width();
    float restBefore = rest->fLastFrame.left;
    // What choosing the item does: the field takes the item's label and,
    // not being of fixed size, resizes itself.
    menu->ItemAt(1)->SetMarked(true);
    menu->Superitem()->SetLabel(menu->ItemAt(1)->Label());
    w->Unlock();
    ASSERT_TRUE(kit::sync_window(w));
    ASSERT_TRUE(kit::sync_window(w));
    ASSERT_TRUE(w->Lock());
    EXPECT_GT(field->BView::Frame().Width(), before);
    EXPECT_GT(rest->fLastFrame.left, restBefore) << "the neighbour moved over";
    EXPECT_EQ(field->GetMinMaxSize().horz.min, field->BView::Frame().Width() + 1);
    w->Quit();
}

} // namespace
