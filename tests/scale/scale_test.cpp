// At a scale factor of 2 the fonts, the layout's numbers, its lines and the
// mini slider are twice their size, and the slider's arrow is drawn in
// square blocks of its pixels.
#include <gtest/gtest.h>

#include <Font.h>
#include <TestDisplay.h>
#include <Message.h>
#include <ScaleFactor.h>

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
