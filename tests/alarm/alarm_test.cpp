/*
 * Runs the alarm actions and the value-to-key map against real folders, real shell commands and
 * small tables. The file tests save frames into a fresh folder, then compare the reported path,
 * the bytes read back and the folder's listing, so a stray file shows up too. The command tests
 * see what a shell did only through log files, which they poll with a time limit because commands
 * run beside the test. Each test builds its own folder, runner or map, so none depends on another
 * having run first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <vector>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <OS.h>

#include "AlarmActions.h"
#include "EnumMapping.h"
#include "TestFiles.h"

namespace {

// Makes a unique folder in /tmp and a subfolder named leaf inside it. The odd characters a test
// wants go into leaf, since mkdtemp needs its template to end in the six X's. The result has no
// trailing slash, so callers add "/" themselves.
std::string TempDir(const char* leaf)
{
    // A writable array, because mkdtemp puts the chosen name over the X's in place.
    char tmpl[] = "/tmp/qv-alarm-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    dir += "/";
    dir += leaf;
    mkdir(dir.c_str(), 0700);
    return dir;
}

} // namespace

TEST(AlarmNames, StemAndExtensionOfTheUrl)
{
    // The stem starts after the last slash and ends at the last dot behind it. A query counts as
    // part of the name, so "image.cgi?res=1.5" splits inside the number, while the dots in "a.b.c"
    // and "dir.d" come before the last slash and do not count.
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
    // A missing folder saves nothing and says why.
    BString why;
    EXPECT_NE(alarm_actions::SaveFrame((dir + "/missing").c_str(), url, "s", "x", 1, &saved, &why),
              B_OK);
    EXPECT_STREQ(why.String(), strerror(ENOENT));
    // Nothing but the frames is left in the folder.
    EXPECT_EQ(FolderNames(dir).size(), 3u);
}

// A full disk: whole frames are saved, the one that does not fit leaves no
// part behind and says why, and so does every later one. As root on a small
// tmpfs, else with a file size limit, which fails the same write.
TEST(AlarmSave, AFullDiskLeavesNoPartialFrameAndSaysWhy)
{
    std::string dir = TempDir("full");
    bool mounted = geteuid() == 0 &&
                   mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=200k,mode=0700") == 0;
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    // By default SIGXFSZ ends the process. Ignored, it lets a write past the limit fail with
    // EFBIG, which SaveFrame can then report.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    if (!mounted) {
        struct rlimit small = old;
        small.rlim_cur = 100000;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    std::string frame(33699, 'f');
    frame[0] = (char)0xFF;
    int whole = 0;
    BString why;
    status_t last = B_OK;
    BPath saved;
    // On the tmpfs twelve rounds are more than enough: 12 frames of 33699 bytes need 404388, and
    // 200k is 204800.
    for (int i = 0; i < 12; i++) {
        why = "";
        last = alarm_actions::SaveFrame(dir.c_str(), "http://h/cam.jpg", "240131-235959",
                                        frame.data(), frame.size(), &saved, &why);
        if (last != B_OK)
            break;
        whole++;
        EXPECT_EQ(ReadFile(saved.Path()), frame);
    }
    // The limit holds for the whole process, so it is lifted before the checks and later tests. It
    // goes before the signal handler is restored, or a large write in between could end the run.
    if (!mounted) {
        setrlimit(RLIMIT_FSIZE, &old);
    }
    signal(SIGXFSZ, oldHandler);
    EXPECT_GE(whole, mounted ? 4 : 0);
    EXPECT_NE(last, B_OK) << "the disk never filled";
    EXPECT_STREQ(why.String(), mounted ? strerror(ENOSPC) : strerror(EFBIG));
    // Only whole frames, under their own names: no part, no temporary file.
    std::vector<std::string> names = FolderNames(dir);
    // With as many names as successful saves, and each file equal to the full frame, a leftover of
    // the failed save cannot hide.
    EXPECT_EQ((int)names.size(), whole);
    for (const std::string& name : names) {
        EXPECT_EQ(name.rfind("cam_240131-235959", 0), 0u) << name;
        EXPECT_EQ(ReadFile(dir + "/" + name), frame) << name;
    }
    if (mounted)
        umount(dir.c_str());
}

TEST(AlarmCommand, OneCommandAtATime)
{
    std::string dir = TempDir("runner");
    std::string gate = dir + "/gate", log = dir + "/log";
    BString command;
    // The command logs one line, then waits until the gate file exists. The test thus decides when
    // it ends, and the busy checks do not depend on timing.
    command << "echo started >> " << alarm_actions::ShellQuote(log.c_str()) << "; while [ ! -e "
            << alarm_actions::ShellQuote(gate.c_str()) << " ]; do sleep 0.01; done";
    alarm_actions::CommandRunner runner;
    BString why;
    EXPECT_EQ(runner.Run(command.String(), &why), alarm_actions::CommandRunner::kStarted);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(runner.Run(command.String(), &why), alarm_actions::CommandRunner::kBusy);
    EXPECT_TRUE(runner.Running());
    std::ofstream(gate).put('x');
    // Ten seconds in microseconds, so a command that hangs fails the test instead of blocking it.
    bigtime_t until = system_time() + 10000000;
    while (runner.Running() && system_time() < until)
        snooze(5000);
    EXPECT_FALSE(runner.Running());
    // Starts as true so that the false below must have come from Ended.
    bool unstarted = true;
    EXPECT_TRUE(runner.Ended(&unstarted, &why));
    EXPECT_FALSE(unstarted);
    EXPECT_FALSE(runner.Ended(&unstarted, &why)); // once per command
    // A single line shows that the five refused commands were neither run nor queued for later.
    EXPECT_EQ(ReadFile(log), "started\n");
    // The gate file is still there, so this run ends without waiting.
    EXPECT_EQ(runner.Run(command.String(), &why), alarm_actions::CommandRunner::kStarted);
    until = system_time() + 10000000;
    while (runner.Running() && system_time() < until)
        snooze(5000);
    EXPECT_EQ(ReadFile(log), "started\nstarted\n");

    // A command the shell cannot find is told once, after it has ended.
    EXPECT_EQ(runner.Run("no-such-command-of-quorvel {FILE} 2>/dev/null", &why),
              alarm_actions::CommandRunner::kStarted);
    until = system_time() + 10000000;
    while (runner.Running() && system_time() < until)
        snooze(5000);
    EXPECT_TRUE(runner.Ended(&unstarted, &why));
    EXPECT_TRUE(unstarted);
    EXPECT_STREQ(why.String(), "command not found");
    EXPECT_FALSE(runner.Ended(&unstarted, &why));
}

TEST(AlarmCommand, FilePartIsASpaceAndTheQuotedPath)
{
    // The template's own space and the one put before the path make two. Without a file the added
    // space remains and only the path is left out.
    EXPECT_STREQ(alarm_actions::Command("xdg-open {FILE}", true, "/home/u/a.jpg").String(),
                 "xdg-open  '/home/u/a.jpg'");
    EXPECT_STREQ(alarm_actions::Command("xdg-open {FILE}", false, "/home/u/a.jpg").String(),
                 "xdg-open  ");
    EXPECT_STREQ(alarm_actions::Command("cp {FILE}{FILE}", true, "/x").String(), "cp  '/x' '/x'");
    EXPECT_STREQ(alarm_actions::Command("true", true, "/x").String(), "true");
    // A quote inside the text closes the quoting, adds an escaped quote and opens it again.
    EXPECT_STREQ(alarm_actions::ShellQuote("it's").String(), "'it'\\''s'");
}

TEST(AlarmCommand, HostilePathReachesTheCommandAsOneWord)
{
    std::string dir = TempDir("a'b\"c$d`e` f");
    BPath saved;
    ASSERT_EQ(alarm_actions::SaveFrame(dir.c_str(), "http://h/cam.jpg", "s", "x", 1, &saved), B_OK);
    std::string log = dir + "/../args.log";
    BString logQuoted = alarm_actions::ShellQuote(log.c_str());
    // printf repeats its format for each argument, so a path split into several words would leave
    // more than one bar in the log.
    BString cmd("printf '%s|' {FILE} > ");
    cmd << logQuoted;
    BString full = alarm_actions::Command(cmd.String(), true, saved.Path());
    ASSERT_EQ(alarm_actions::RunCommand(full.String()), B_OK);
    std::string got;
    // RunCommand may return before the log is written, so this looks up to 200 times, 10 ms apart,
    // about two seconds.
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
    // An empty map has no nearest row and must report an error.
    EXPECT_NE(map.GetNearestEnum(5, &key), B_OK);
    map.Add('u05s', 500000);
    map.Add('u1s ', 1000000);
    map.Add('u1m ', 60000000);
    map.Add('u5m ', 300000000);
    bigtime_t v = 42;
    EXPECT_EQ(map.GetVal('u1s ', &v), B_OK);
    EXPECT_EQ(v, 1000000);
    EXPECT_NE(map.GetVal('none', &v), B_OK);
    // A failed lookup leaves the caller's value as it was.
    EXPECT_EQ(v, 1000000);
    // 750000 lies 250000 from both 500000 and 1000000, so the row added first wins. Values below
    // the first row or above the last get that end row.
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
