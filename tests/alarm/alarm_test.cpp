#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <OS.h>

#include "AlarmActions.h"
#include "EnumMapping.h"

namespace {

std::string TempDir(const char* leaf)
{
    char tmpl[] = "/tmp/qv-alarm-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    dir += "/";
    dir += leaf;
    mkdir(dir.c_str(), 0700);
    return dir;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(AlarmNames, StemAndExtensionOfTheUrl)
{
    struct {
        const char* url;
        const char* stem;
        const char* ext;
    } cases[] = {
        {"http://cam.example.org/pics/cam.jpg", "cam", "jpg"},
        {"http://cam.example.org/image.cgi?res=1.5", "image.cgi?res=1", "5"},
        {"http://cam.example.org/snapshot", "snapshot", ""},
        {"http://cam.example.org/", "", ""},
        {"noslash.png", "noslash", "png"},
        {"http://a.b.c/dir.d/file", "file", ""},
    };
    for (auto& c : cases) {
        EXPECT_STREQ(alarm_actions::BaseName(c.url).String(), c.stem) << c.url;
        EXPECT_STREQ(alarm_actions::Ext(c.url).String(), c.ext) << c.url;
    }
}

TEST(AlarmSave, NeverOverwritesAndNumbersInTheSameSecond)
{
    std::string dir = TempDir("frames");
    BPath saved;
    const char* url = "http://127.0.0.1:8090/cam.jpg";
    ASSERT_EQ(alarm_actions::SaveFrame(dir.c_str(), url, "240131-235959", "one", 3, &saved), B_OK);
    EXPECT_EQ(std::string(saved.Path()), dir + "/cam_240131-235959.jpg");
    ASSERT_EQ(alarm_actions::SaveFrame(dir.c_str(), url, "240131-235959", "two", 3, &saved), B_OK);
    EXPECT_EQ(std::string(saved.Path()), dir + "/cam_240131-235959[1].jpg");
    EXPECT_EQ(ReadFile(dir + "/cam_240131-235959.jpg"), "one");
    EXPECT_EQ(ReadFile(dir + "/cam_240131-235959[1].jpg"), "two");
    // An empty extension still gets its dot.
    ASSERT_EQ(alarm_actions::SaveFrame(dir.c_str(), "http://h/snapshot", "s", "x", 1, &saved), B_OK);
    EXPECT_EQ(std::string(saved.Path()), dir + "/snapshot_s.");
    // A missing folder saves nothing but still names the path for the command.
    EXPECT_NE(alarm_actions::SaveFrame((dir + "/missing").c_str(), url, "s", "x", 1, &saved), B_OK);
    EXPECT_EQ(std::string(saved.Path()), dir + "/missing/cam_s.jpg");
}

TEST(AlarmCommand, FilePartIsASpaceAndTheQuotedPath)
{
    EXPECT_STREQ(alarm_actions::Command("xdg-open {FILE}", true, "/home/u/a.jpg").String(),
                 "xdg-open  '/home/u/a.jpg'");
    EXPECT_STREQ(alarm_actions::Command("xdg-open {FILE}", false, "/home/u/a.jpg").String(),
                 "xdg-open  ");
    EXPECT_STREQ(alarm_actions::Command("cp {FILE}{FILE}", true, "/x").String(), "cp  '/x' '/x'");
    EXPECT_STREQ(alarm_actions::Command("true", true, "/x").String(), "true");
    EXPECT_STREQ(alarm_actions::ShellQuote("it's").String(), "'it'\\''s'");
}

TEST(AlarmCommand, HostilePathReachesTheCommandAsOneWord)
{
    std::string dir = TempDir("a'b\"c$d`e` f");
    BPath saved;
    ASSERT_EQ(alarm_actions::SaveFrame(dir.c_str(), "http://h/cam.jpg", "s", "x", 1, &saved), B_OK);
    std::string log = dir + "/../args.log";
    BString logQuoted = alarm_actions::ShellQuote(log.c_str());
    BString cmd("printf '%s|' {FILE} > ");
    cmd << logQuoted;
    BString full = alarm_actions::Command(cmd.String(), true, saved.Path());
    ASSERT_EQ(alarm_actions::RunCommand(full.String()), B_OK);
    std::string got;
    for (int i = 0; i < 200 && got.empty(); i++) {
        snooze(10000);
        got = ReadFile(log);
    }
    EXPECT_EQ(got, std::string(saved.Path()) + "|");
}

TEST(EnumMapping, LookupAndNearestWithTiesToTheEarlierRow)
{
    EnumMapping<bigtime_t> map;
    int key = 0;
    EXPECT_NE(map.GetNearestEnum(5, &key), B_OK);
    map.Add('u05s', 500000);
    map.Add('u1s ', 1000000);
    map.Add('u1m ', 60000000);
    map.Add('u5m ', 300000000);
    bigtime_t v = 42;
    EXPECT_EQ(map.GetVal('u1s ', &v), B_OK);
    EXPECT_EQ(v, 1000000);
    EXPECT_NE(map.GetVal('none', &v), B_OK);
    EXPECT_EQ(v, 1000000);
    struct {
        bigtime_t value;
        int key;
    } cases[] = {{750000, 'u05s'},     {120000000, 'u1m '}, {-5, 'u05s'},
                 {999999999, 'u5m '}, {1000000, 'u1s '}};
    for (auto& c : cases) {
        ASSERT_EQ(map.GetNearestEnum(c.value, &key), B_OK);
        EXPECT_EQ(key, c.key) << c.value;
    }
}
