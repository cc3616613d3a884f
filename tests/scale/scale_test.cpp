// At a scale factor of 2 the fonts, the layout's numbers, its lines, the
// mini slider, the graph's columns and lines, the controls' bevels and the
// file panel's icons are twice their size, and the slider's arrow is drawn
// in square blocks of its pixels.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <Button.h>
#include <CheckBox.h>
#include <ControlLook.h>
#include <EntryRef.h>
#include <FilePanel.h>
#include <Font.h>
#include <TestDisplay.h>
#include <Menu.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <Message.h>
#include <PopUpMenu.h>
#include <ScaleFactor.h>
#include <TextControl.h>
#include <Window.h>

#include "LoadView.h"
#include "LytFrame.h"
#include "LytLine.h"
#include "LytWindow.h"
#include "MiniSlider.h"

namespace {

bool Same(rgb_color a, rgb_color b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

} // namespace

TEST(Scale, TwiceTheFactorDoublesFontsLayoutNumbersLinesAndSliders)
{
    kit::use_headless_display(1024, 768);
    const float plainWidth = be_plain_font->StringWidth("Alarm 12");
    kit::set_scale_factor(2);
    // The first window takes the factor.
    auto* w = new lyt::Window(BRect(50, 40, 61, 139), "scale", B_TITLED_WINDOW_LOOK,
                              B_NORMAL_WINDOW_FEEL, 0);
    EXPECT_EQ(kit::ui_scale(), 2.0f);
    EXPECT_EQ(be_plain_font->Size(), 24.0f);
    EXPECT_EQ(be_bold_font->Size(), 24.0f);
    EXPECT_NEAR(be_plain_font->StringWidth("Alarm 12"), 2 * plainWidth, 2);
    EXPECT_EQ(kit::scaled(6), 12.0f);
    EXPECT_EQ(kit::scaled(0.4f), 1.0f) << "a line never vanishes";

    // Layout numbers and lines.
    EXPECT_EQ(lyt::gDefault.GetInnerLeft(), 8.0f);
    lyt::Frame frame{lyt::Frame::style(2)};
    lyt::MinMax2 f = frame.GetMinMaxSize();
    EXPECT_EQ(f.horz.min, 8.0f) << "two rings of two pixels on each side";
    lyt::VLine line{lyt::VLine::style(1)};
    EXPECT_EQ(line.GetMinMaxSize().horz.min, 4.0f);
    LoadView graph;
    EXPECT_EQ(graph.GetMinMaxSize().horz.min, 32.0f);
    EXPECT_EQ(graph.GetMinMaxSize().vert.min, 42.0f);

    // The slider: twice as wide, its arrow in 2 x 2 blocks around the value.
    auto* slider = new MiniSlider(new BMessage('dlts'), MiniSlider::look_t(1), 0, 255);
    EXPECT_EQ(slider->GetMinMaxSize().horz.min, 12.0f);
    slider->ResizeTo(11, 99);
    w->AddChild(slider);
    w->Lock();
    slider->SetValue(128);
    w->Unlock();
    w->Show();
    ASSERT_TRUE(kit::sync_window(w));
    // The tip on row 50; the 14 rows of the arrow from row 43.
    const rgb_color* map = system_colors()->color_list;
    const rgb_color black = make_color(0, 0, 0);
    EXPECT_TRUE(Same(kit::window_pixel(w, 0, 43), map[0x1f]));
    EXPECT_TRUE(Same(kit::window_pixel(w, 1, 44), map[0x1f]));
    EXPECT_TRUE(Same(kit::window_pixel(w, 6, 43), black)); // row 0's fourth pixel
    EXPECT_TRUE(Same(kit::window_pixel(w, 10, 50), map[0x10])); // the tip's shadow, row 3
    EXPECT_TRUE(Same(kit::window_pixel(w, 11, 49), map[0x10]));
    EXPECT_TRUE(Same(kit::window_pixel(w, 11, 51), black)); // row 4 ends a pixel earlier
    EXPECT_TRUE(Same(kit::window_pixel(w, 0, 42), black));
    EXPECT_TRUE(Same(kit::window_pixel(w, 0, 57), black));
    EXPECT_TRUE(Same(kit::window_pixel(w, 0, 56), map[0x1f]));
    if (HasFailure())
        kit::write_window_png(w, QV_BUILD_DIR "/scale_test_slider.png");
    if (w->Lock())
        w->Quit();
}

// The graph at a factor of 2: a value is two columns wide and scrolls by
// two, the threshold line and the grid's rows are two pixels thick; the
// bevels of a text field and a button are rings of two pixels.
TEST(Scale, TwiceTheFactorDoublesTheGraphsColumnsAndLinesAndTheBevels)
{
    kit::use_headless_display(1024, 768);
    kit::set_scale_factor(2);
    auto* w = new BWindow(BRect(50, 40, 449, 339), "scale graph", B_TITLED_WINDOW_LOOK,
                          B_NORMAL_WINDOW_FEEL, 0);
    auto* graph = new LoadView();
    graph->ResizeTo(99, 199); // 100 x 200: the grid's cell is 10 values
    w->AddChild(graph);
    auto* field = new BTextControl(BRect(120, 10, 319, 10 + 39), "field", NULL, "", NULL);
    w->AddChild(field);
    auto* button = new BButton(BRect(120, 80, 219, 119), "button", "OK", NULL);
    w->AddChild(button);
    w->Lock();
    graph->SetScale(1);
    graph->SetRefValue(0.55f); // rows 90 and 91
    w->Unlock();
    w->Show();
    ASSERT_TRUE(kit::sync_window(w));
    w->Lock();
    graph->AddValue(0.2f); // 40 rows high
    graph->AddValue(0.6f); // 120 rows high, the newest
    w->Unlock();
    ASSERT_TRUE(kit::sync_window(w));

    const rgb_color bar = make_color(64, 255, 64), grid = make_color(0, 128, 0),
                    red = make_color(255, 0, 0), black = make_color(0, 0, 0);
    struct Probe {
        const char* what;
        int32 x, y;
        rgb_color color;
    } probes[] = {
        {"the newest value, its first column", 98, 150, bar},
        {"the newest value, its second column", 99, 150, bar},
        {"its top row", 99, 80, bar},
        {"above it (a grid row at 79 and 80)", 99, 78, black},
        {"the value before, scrolled by two", 96, 170, bar},
        {"the value before, its second column", 97, 170, bar},
        {"no value left of it", 95, 170, black},
        {"the threshold's first row", 90, 90, red},
        {"the threshold's second row", 90, 91, red},
        {"above the threshold", 90, 89, black},
        {"below the threshold", 90, 92, black},
        {"a grid row's first pixel row", 88, 19, grid},
        {"a grid row's second pixel row", 88, 20, grid},
        {"below the grid row", 88, 21, black},
        {"a grid column, two wide", 96, 50, grid},
        {"its second column", 97, 50, grid},
        {"beside the grid column", 95, 50, black},
    };
    for (const Probe& p : probes)
        EXPECT_TRUE(Same(kit::window_pixel(w, p.x, p.y), p.color))
            << p.what << " (" << p.x << ", " << p.y << ")";

    // The field's sunken frame: two rings of the shade, two of the border;
    // the button's border two pixels, then its light bevel.
    const rgb_color panel = kit::look::Panel();
    const rgb_color shade = tint_color(panel, B_DARKEN_1_TINT);
    const rgb_color border = kit::look::Border(true);
    const rgb_color light = tint_color(panel, B_LIGHTEN_MAX_TINT);
    struct Probe bevels[] = {
        {"field: outer ring", 120, 30, shade},
        {"field: outer ring, second pixel", 121, 30, shade},
        {"field: inner ring", 122, 30, border},
        {"field: inner ring, second pixel", 123, 30, border},
        {"field: top, second row", 200, 11, shade},
        {"field: top, inner ring", 200, 13, border},
        {"button: border", 120, 100, border},
        {"button: border, second pixel", 121, 100, border},
        {"button: light bevel", 122, 100, light},
        {"button: light bevel, second pixel", 123, 100, light},
    };
    for (const Probe& p : bevels)
        EXPECT_TRUE(Same(kit::window_pixel(w, p.x, p.y), p.color))
            << p.what << " (" << p.x << ", " << p.y << ")";
    if (HasFailure())
        kit::write_window_png(w, QV_BUILD_DIR "/scale_test_graph.png");
    if (w->Lock())
        w->Quit();
}

// The file panel at a factor of 2: a page's and a folder's outlines are two
// pixels on each side, as the frames around them.
TEST(Scale, TwiceTheFactorDoublesTheFilePanelsIconOutlines)
{
    kit::use_headless_display(1024, 768);
    kit::set_scale_factor(2);
    char tmpl[] = "/tmp/qv_scale_panel_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string root = tmpl;
    ASSERT_EQ(mkdir((root + "/folder").c_str(), 0755), 0);
    FILE* f = fopen((root + "/page.txt").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    entry_ref start(root.c_str());
    auto* panel =
        new BFilePanel(B_OPEN_PANEL, NULL, &start, B_FILE_NODE, false, NULL, NULL, false, true);
    panel->Show();
    BWindow* w = panel->Window();
    ASSERT_TRUE(kit::sync_window(w));
    BView* list = w->FindView("entries");
    ASSERT_NE(list, nullptr);
    float rowHeight = 0;
    BPoint origin;
    if (w->Lock()) {
        rowHeight = kit::look::LineHeight(list) + kit::scaled(4);
        origin = w->ConvertFromScreen(list->ConvertToScreen(BPoint(0, 0)));
        w->Unlock();
    }
    // The lengths of the runs of one colour across the middle of a row's
    // icon; the rows start inside the list's two rings of two pixels:
    // the parent, the folder, the page.
    auto runs = [&](int32 row, rgb_color color) {
        const int32 y = (int32)(origin.y + 4 + row * rowHeight + rowHeight / 2);
        std::vector<int32> lengths;
        int32 n = 0;
        for (int32 x = (int32)origin.x + 4; x < (int32)(origin.x + 4 + kit::scaled(24)); x++) {
            if (Same(kit::window_pixel(w, x, y), color))
                n++;
            else if (n > 0)
                lengths.push_back(n), n = 0;
        }
        if (n > 0)
            lengths.push_back(n);
        return lengths;
    };
    const std::vector<int32> twoSides{2, 2};
    EXPECT_EQ(runs(1, tint_color(make_color(232, 190, 80), B_DARKEN_2_TINT)), twoSides)
        << "the folder's sides";
    EXPECT_EQ(runs(2, tint_color(kit::look::Panel(), B_DARKEN_3_TINT)), twoSides)
        << "the page's sides";
    if (HasFailure())
        kit::write_window_png(w, QV_BUILD_DIR "/scale_test_file_panel.png");
    delete panel;
    (void)system(("rm -rf '" + root + "'").c_str());
}

// A ticked check box at a factor of 2: the tick's strokes are thicker, and
// stay inside the box (under each column's lowest pixel of the tick lies the
// box's face, not its border or the panel).
TEST(Scale, TwiceTheFactorKeepsTheTickInsideItsBox)
{
    kit::use_headless_display(1024, 768);
    kit::set_scale_factor(2);
    auto* w = new BWindow(BRect(50, 40, 249, 139), "scale tick", B_TITLED_WINDOW_LOOK,
                          B_NORMAL_WINDOW_FEEL, 0);
    auto* box = new BCheckBox(BRect(10, 10, 109, 69), "tick", NULL, NULL);
    box->SetValue(B_CONTROL_ON);
    w->AddChild(box);
    w->Show();
    ASSERT_TRUE(kit::sync_window(w));
    const rgb_color mark = ui_color(B_CONTROL_MARK_COLOR);
    const rgb_color face = ui_color(B_CONTROL_BACKGROUND_COLOR);
    int32 columns = 0;
    for (int32 x = 10; x < 110; x++) {
        int32 lowest = -1;
        for (int32 y = 10; y < 70; y++)
            if (Same(kit::window_pixel(w, x, y), mark))
                lowest = y;
        if (lowest < 0)
            continue;
        columns++;
        EXPECT_TRUE(Same(kit::window_pixel(w, x, lowest + 1), face))
            << "under the tick at (" << x << ", " << lowest << ")";
    }
    EXPECT_GE(columns, 10) << "a tick is drawn";
    if (HasFailure())
        kit::write_window_png(w, QV_BUILD_DIR "/scale_test_tick.png");
    if (w->Lock())
        w->Quit();
}

// A menu field is as tall as a text field at a factor of 2, as at 1 (the
// two share a row of the main window and of the settings).
TEST(Scale, TwiceTheFactorKeepsAMenuFieldAsTallAsATextField)
{
    kit::use_headless_display(1024, 768);
    kit::set_scale_factor(2);
    auto* w = new BWindow(BRect(50, 40, 449, 139), "scale fields", B_TITLED_WINDOW_LOOK,
                          B_NORMAL_WINDOW_FEEL, 0);
    auto* menu = new BPopUpMenu("every");
    menu->AddItem(new BMenuItem("5 minute", NULL));
    auto* field = new BMenuField(BRect(0, 0, 199, 39), "every", NULL, menu);
    auto* text = new BTextControl(BRect(200, 0, 399, 39), "text", NULL, "", NULL);
    w->AddChild(field);
    w->AddChild(text);
    float fieldHeight = 0, textHeight = 0;
    if (w->Lock()) {
        field->GetPreferredSize(NULL, &fieldHeight);
        text->GetPreferredSize(NULL, &textHeight);
        w->Unlock();
    }
    EXPECT_EQ(fieldHeight, textHeight);
    if (w->Lock())
        w->Quit();
}
