#include "ProgramFixture.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <Application.h>
#include <DataIO.h>
#include <TestDisplay.h>
#include <OS.h>

#include "LoadView.h"
#include "LytBStringView.h"
#include "QVApp.h"
#include "QVWin.h"

void ProgramTest::SetUp()
{
    char tmpl[] = "/tmp/qv-program-XXXXXX";
    fHome = mkdtemp(tmpl);
    fConfig = fHome + "/config";
    setenv("HOME", fHome.c_str(), 1);
    setenv("XDG_CONFIG_HOME", fConfig.c_str(), 1);
    std::string cmd = "mkdir -p '" + fConfig + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
    kit::use_headless_display(1920, 1080);
}

void ProgramTest::TearDown()
{
    if (fRunning)
        Quit();
    std::string cmd = "rm -rf '" + fHome + "'";
    (void)!system(cmd.c_str());
}

void ProgramTest::WriteSettings(const BMessage& settings, const char* file)
{
    BMallocIO io;
    ASSERT_EQ(settings.Flatten(&io), B_OK);
    FILE* f = fopen(ConfigPath(file).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(io.Buffer(), 1, io.BufferLength(), f);
    fclose(f);
}

BMessage ProgramTest::ReadSettings(const char* file)
{
    std::ifstream in(ConfigPath(file), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string bytes = s.str();
    BMessage m;
    EXPECT_EQ(m.Unflatten(bytes.data(), bytes.size()), B_OK) << "settings file " << file;
    return m;
}

void ProgramTest::Start(std::vector<std::string> args)
{
    std::vector<const char*> argv = {"quorvel"};
    for (auto& a : args)
        argv.push_back(a.c_str());
    BApplication::SetCommandLine((int)argv.size(), argv.data());
    fApp = new QVApp();
    fRunning = true;
    fRunner = std::thread([this] { fApp->Run(); });
    ASSERT_TRUE(WaitFor([this] { return Window() != nullptr; }));
    ASSERT_TRUE(kit::sync_window((BWindow*)Window()));
}

double ProgramTest::Quit()
{
    auto start = std::chrono::steady_clock::now();
    fApp->PostMessage(B_QUIT_REQUESTED);
    return WaitForEnd(start);
}

double ProgramTest::CloseWindow()
{
    auto start = std::chrono::steady_clock::now();
    kit::inject_close((BWindow*)Window());
    return WaitForEnd(start);
}

double ProgramTest::WaitForEnd(std::chrono::steady_clock::time_point start)
{
    fRunner.join();
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
    delete fApp;
    fApp = nullptr;
    fRunning = false;
    return ms;
}

QVWin* ProgramTest::Window() const { return fApp ? fApp->Window() : nullptr; }

bool ProgramTest::WithWindow(const std::function<void(QVWin*)>& f)
{
    QVWin* w = Window();
    if (w == nullptr || !w->Lock())
        return false;
    f(w);
    w->Unlock();
    return true;
}

std::string ProgramTest::Status()
{
    std::string text;
    WithWindow([&](QVWin* w) { text = w->StatusView()->Text(); });
    return text;
}

bool ProgramTest::WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    // Real time: a test may hold the kit's clock.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        snooze(5000);
    }
    return condition();
}

bool ProgramTest::WaitForStatus(const char* text, int timeoutMs)
{
    return WaitFor([&] { return Status() == text; }, timeoutMs);
}

int32 ProgramTest::GraphValues()
{
    int32 n = 0;
    WithWindow([&](QVWin* w) { n = w->Graph()->ValueCount(); });
    return n;
}
