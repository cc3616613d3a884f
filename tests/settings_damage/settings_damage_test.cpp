// The whole program started on a damaged settings file: it must start,
// say what it found on standard error, never crash, and leave a valid file
// once it can write again.
#include "ProgramFixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include <DataIO.h>
#include <OS.h>

#include "HTTPFetch.h"
#include "LoadView.h"
#include "QVApp.h"
#include "QVWin.h"

namespace
{

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string Flattened(const BMessage& m)
{
    BMallocIO io;
    m.Flatten(&io);
    return std::string((const char*)io.Buffer(), io.BufferLength());
}

// A file the program could have written: the URL empty so that nothing is
// fetched, and values that differ from the defaults.
BMessage GoodSettings()
{
    BMessage m('vesk');
    m.AddString("url", "");
    m.AddInt64("updatetime", 60000000);
    m.AddFloat("refvalue", 0.25f);
    m.AddPoint("winpos", BPoint(30, 70));
    BMessage history('urls');
    history.AddString("url_history", "http://cam.example/a.jpg");
    m.AddMessage("urlhistory", &history);
    return m;
}

// The names every file written by the program holds.
const char* const kNames[] = {
    "winpos",        "url",        "updatetime", "refvalue",       "scalevalue", "save:enable",
    "save:savepath", "selectrect", "urlhistory", "runfile:enable", "proxy:port"};

struct DamageCase {
    const char* name;
    // Makes the damage in the settings folder; returns false to skip.
    std::function<bool(const std::string& config, const std::string& file)> damage;
    const char* diagnostic; // the start of the line on standard error
    // Undoes what stops a write (nothing for most cases).
    std::function<void(const std::string& config, const std::string& file)> repair;
};

const DamageCase kCases[] = {
    {"Truncated",
     [](const std::string&, const std::string& file) {
         std::string bytes = Flattened(GoodSettings());
         WriteBytes(file, bytes.substr(0, bytes.size() / 2));
         return true;
     },
     "Settings: could not unflatten file: ",
     {}},
    {"RandomBytes",
     [](const std::string&, const std::string& file) {
         std::mt19937 random(7);
         std::string bytes(4096, '\0');
         for (char& c : bytes)
             c = (char)random();
         WriteBytes(file, bytes);
         return true;
     },
     "Settings: could not unflatten file: ",
     {}},
    {"Empty",
     [](const std::string&, const std::string& file) {
         WriteBytes(file, "");
         return true;
     },
     "Settings: could not unflatten file: ",
     {}},
    {"AFolder",
     [](const std::string&, const std::string& file) { return mkdir(file.c_str(), 0700) == 0; },
     "Settings: could not ",
     [](const std::string&, const std::string& file) { rmdir(file.c_str()); }},
    {"FolderWithoutWritePermission",
     [](const std::string& config, const std::string& file) {
         if (geteuid() == 0)
             return false; // root writes anyway; the next case fails the write for root too
         WriteBytes(file, Flattened(GoodSettings()));
         return chmod(config.c_str(), 0500) == 0 && chmod(file.c_str(), 0400) == 0;
     },
     "Settings: could not open file: ",
     [](const std::string& config, const std::string& file) {
         chmod(config.c_str(), 0700);
         chmod(file.c_str(), 0600);
     }},
    {"SettingsFolderIsAFile",
     [](const std::string& config, const std::string&) {
         std::string cmd = "rm -rf '" + config + "'";
         return system(cmd.c_str()) == 0 && (WriteBytes(config, "not a folder"), true);
     },
     "Settings: could not ",
     [](const std::string& config, const std::string&) {
         unlink(config.c_str());
         mkdir(config.c_str(), 0700);
     }},
};

void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << c.name;
}

class DamagedSettings : public ProgramTest, public testing::WithParamInterface<DamageCase>
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // The default URL names a camera on the Internet; keep off the network.
        HTTPFetch::SetResolver([](const char*, const char*, const struct addrinfo*,
                                  struct addrinfo**) -> int { return -2; });
    }
    void TearDown() override
    {
        ProgramTest::TearDown();
        HTTPFetch::SetResolver(NULL);
    }
};

TEST_P(DamagedSettings, StartsSaysSoAndALaterWriteMendsTheFile)
{
    const DamageCase& c = GetParam();
    std::string file = ConfigPath("Quorvel");
    if (!c.damage(fConfig, file))
        GTEST_SKIP() << "cannot make this damage here";

    testing::internal::CaptureStderr();
    Start();
    std::string status = Status();
    EXPECT_TRUE(WithWindow([](QVWin* w) { EXPECT_NE(w->Graph(), nullptr); }));
    Quit();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(std::string(c.diagnostic)), std::string::npos) << err;
    EXPECT_NE(status, "");

    if (c.repair)
        c.repair(fConfig, file);
    // A run on a mended folder (or the write of the first run) leaves a
    // file that reads back whole, with every name the program keeps.
    testing::internal::CaptureStderr();
    Start();
    Quit();
    err = testing::internal::GetCapturedStderr();
    BMessage saved = ReadSettings();
    for (const char* name : kNames)
        EXPECT_TRUE(saved.HasData(name, B_ANY_TYPE)) << name;
    EXPECT_EQ(err.find("Settings: could not unflatten"), std::string::npos) << err;
    // And a third start reads it without a word.
    testing::internal::CaptureStderr();
    Start();
    Quit();
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("Settings: could not"), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedSettings, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<DamageCase>& info) {
                             return std::string(info.param.name);
                         });

// Names of the right format with the wrong types: the program takes the
// fallback of each, keeps the rest of the file, and never crashes.
TEST_F(ProgramTest, NamesWithTheWrongTypesAreReadAsFallbacks)
{
    BMessage m('vesk');
    m.AddInt32("url", 5);
    m.AddString("updatetime", "soon");
    m.AddRect("winpos", BRect(1, 2, 3, 4));
    m.AddInt64("refvalue", 3);
    m.AddString("urlhistory", "http://cam.example/a.jpg");
    m.AddPoint("selectrect", BPoint(5, 6));
    m.AddString("save:enable", "yes");
    m.AddFloat("scalevalue", 0.75f); // of the right type and in range: kept
    WriteSettings(m);
    HTTPFetch::SetResolver([](const char*, const char*, const struct addrinfo*,
                              struct addrinfo**) -> int { return -2; });
    testing::internal::CaptureStderr();
    Start();
    // "url" reads as empty, so the worker stays off the network.
    EXPECT_TRUE(WaitForStatus("Ok"));
    Quit();
    std::string err = testing::internal::GetCapturedStderr();
    HTTPFetch::SetResolver(NULL);
    EXPECT_EQ(err.find("Settings: could not unflatten"), std::string::npos) << err;
    BMessage saved = ReadSettings();
    float scale = 0;
    EXPECT_EQ(saved.FindFloat("scalevalue", &scale), B_OK);
    EXPECT_EQ(scale, 0.75f);
    int32 url = 0;
    EXPECT_EQ(saved.FindInt32("url", &url), B_OK); // left as it was
    EXPECT_EQ(url, 5);
}

} // namespace
