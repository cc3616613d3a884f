// The windows' icon read from the program's data folder: every size found,
// in ARGB with its alpha, opaque when the file has none; files of another
// size, damaged files and a program without an icon give nothing.
#include <gtest/gtest.h>

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <AppIcon.h>
#include <AppIdentity.h>
#include <DisplayBackend.h>

#include "ImageFixtures.h"

namespace
{

// Each test works in a temporary folder of its own. The program identity and window icon are
// process-wide, so TearDown() puts the saved identity back and empties the icon.
class AppIconTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp() writes the chosen name over the X's, so this has to be a writable array.
        char tmpl[] = "/tmp/appicon-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fFolder = tmpl;
        ASSERT_EQ(system(("mkdir -p " + fFolder + "/icons").c_str()), 0);
        fSaved = kit::app_identity();
    }
    void TearDown() override
    {
        kit::set_app_identity(fSaved);
        kit::set_window_icon({});
        system(("rm -rf " + fFolder).c_str());
    }
    void Write(const std::string& name, const Bytes& bytes)
    {
        FILE* f = fopen((fFolder + "/icons/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    void Identify(const char* icon)
    {
        kit::AppIdentity id;
        id.iconName = icon;
        id.dataFolder = fFolder;
        kit::set_app_identity(id);
    }
    std::string fFolder;
    kit::AppIdentity fSaved;
};

// A square picture of one colour: RGBA when alpha >= 0, else RGB.
Bytes square(int size, uint8_t r, uint8_t g, uint8_t b, int alpha)
{
    PngShape s;
    s.width = s.height = size;
    s.colorType = alpha >= 0 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    // The depth stays at PngShape's 8 bits, so a pixel adds three or four bytes and rows need no
    // padding.
    for (int i = 0; i < size * size; i++) {
        s.rows.insert(s.rows.end(), {r, g, b});
        if (alpha >= 0)
            s.rows.push_back((uint8_t)alpha);
    }
    return encode_png(s);
}

TEST_F(AppIconTest, EverySizeFoundInArgbAndTheRestLeftOut)
{
    // The half-transparent pixel is expected back as 0x80102030: colours keep their file values
    // and are not multiplied by alpha, which would turn red 0x10 into 0x08.
    Write("prog-16.png", square(16, 0x10, 0x20, 0x30, 0x80));
    Write("prog-32.png", square(32, 0xc0, 0x50, 0x01, -1));
    Write("prog-48.png", square(40, 1, 2, 3, 255)); // not the size its name says
    Bytes damaged = square(64, 1, 2, 3, 255);
    // Half the bytes are gone, the closing chunk among them, so the picture can't be read to its
    // end.
    damaged.resize(damaged.size() / 2);
    Write("prog-64.png", damaged);
    Write("other-128.png", square(128, 1, 2, 3, 255)); // another program's
    Identify("prog");

    ASSERT_EQ(kit::load_app_icon(), 2);
    std::vector<kit::IconPicture> icon = kit::window_icon();
    // This must stop the test on a mismatch, because the loop below indexes want[] by the icon's
    // own count. The table also fixes the order: 16 before 32.
    ASSERT_EQ(icon.size(), 2u);
    struct {
        int size;
        uint32_t pixel;
    } want[] = {{16, 0x80102030u}, {32, 0xffc05001u}};
    for (size_t i = 0; i < icon.size(); i++) {
        SCOPED_TRACE(want[i].size);
        EXPECT_EQ(icon[i].width, want[i].size);
        EXPECT_EQ(icon[i].height, want[i].size);
        ASSERT_EQ(icon[i].argb.size(), (size_t)want[i].size * want[i].size);
        EXPECT_EQ(icon[i].argb.front(), want[i].pixel);
        EXPECT_EQ(icon[i].argb.back(), want[i].pixel);
    }
}

TEST_F(AppIconTest, NoIconNamedOrNoneFoundClearsTheIcon)
{
    Write("prog-16.png", square(16, 1, 2, 3, 255));
    Identify("prog");
    // An icon has to be loaded first, so that the empty result below shows it was cleared and not
    // merely never set.
    ASSERT_EQ(kit::load_app_icon(), 1);
    Identify("");
    EXPECT_EQ(kit::load_app_icon(), 0);
    EXPECT_TRUE(kit::window_icon().empty());
    Identify("missing");
    EXPECT_EQ(kit::load_app_icon(), 0);
    EXPECT_TRUE(kit::window_icon().empty());
}

} // namespace
