// A name that would put the settings file elsewhere starts nothing; a
// second start of a running instance hands over to the first.
#include "ProgramFixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include <Application.h>
#include <OS.h>

#include "ConfigWin.h"
#include "QVApp.h"
#include "QVWin.h"
#include "TestFiles.h"

extern char** environ;

namespace
{

class InstanceTest : public ProgramTest
{
protected:
    // Runs the application with these arguments to its end; its exit status,
    // or -1 when it did not end in time.
    int RunToEnd(std::vector<std::string> args, bool* sawWindow)
    {
        std::vector<const char*> argv = {"quorvel"};
        for (auto& a : args)
            argv.push_back(a.c_str());
        BApplication::SetCommandLine((int)argv.size(), argv.data());
        QVApp* app = new QVApp();
        std::atomic<bool> ended{false};
        std::thread runner([&] {
            app->Run();
            ended = true;
        });
        *sawWindow = false;
        bigtime_t until = system_time() + 10000000;
        while (!ended && system_time() < until) {
            *sawWindow = *sawWindow || app->Window() != nullptr;
            snooze(1000);
        }
        if (!ended) {
            app->PostMessage(B_QUIT_REQUESTED);
            runner.join();
            delete app;
            return -1;
        }
        runner.join();
        int status = app->ExitStatus();
        delete app;
        return status;
    }
};

TEST_F(InstanceTest, NamesThatLeaveTheSettingsFolderStartNothing)
{
    const struct {
        std::string name;
        const char* why;
    } cases[] = {
        {"cam/../../x", "holds a '/'"}, {"../../outside", "holds a '/'"},
        {"a/b", "holds a '/'"},         {".hidden", "starts with '.'"},
        {"..", "starts with '.'"},      {std::string(65, 'n'), "longer than 64 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        bool sawWindow = true;
        int status = RunToEnd({c.name}, &sawWindow);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 2);
        EXPECT_FALSE(sawWindow);
        EXPECT_NE(err.find("quorvel: the instance name \""), std::string::npos) << err;
        EXPECT_NE(err.find(c.why), std::string::npos) << err;
        EXPECT_TRUE(FolderNames(fConfig).empty());
        EXPECT_EQ(FolderNames(fHome), std::vector<std::string>{"config"});
    }
    // The options are checked as early.
    bool sawWindow = true;
    testing::internal::CaptureStdout();
    EXPECT_EQ(RunToEnd({"--help"}, &sawWindow), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("usage: quorvel"), std::string::npos);
    EXPECT_FALSE(sawWindow);
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunToEnd({"--no-such-option"}, &sawWindow), 2);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(sawWindow);
    EXPECT_TRUE(FolderNames(fConfig).empty());
}

TEST_F(InstanceTest, ASecondStartBringsTheFirstWindowToTheFront)
{
    BMessage m('vesk');
    m.AddString("url", ""); // nothing to fetch
    m.AddInt64("updatetime", 60000000);
    WriteSettings(m, "Quorvel-garden");
    Start({"garden"});
    // Another window of the first takes the front.
    Window()->PostMessage('conf');
    ASSERT_TRUE(WaitFor([&] {
        bool behind = false;
        WithWindow([&](QVWin* w) { behind = w->ConfigWindow() != nullptr && !w->IsActive(); });
        return behind;
    }));
    std::string before = ReadFile(ConfigPath("Quorvel-garden"));

    // The real program, started as a user would a second time.
    std::string program = std::string(QV_BUILD_DIR) + "/app/quorvel";
    std::string errPath = fHome + "/second.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT, 0600);
    setenv("QV_DISPLAY", "headless", 1); // if it ran, it would run unseen
    const char* argv[] = {program.c_str(), "garden", nullptr};
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, (char**)argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    unsetenv("QV_DISPLAY");
    int status = -1;
    bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10000);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "the second start ran beside the first";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::string err = ReadFile(errPath);
    EXPECT_NE(err.find("\"garden\" is already running (pid " + std::to_string(getpid()) + ")"),
              std::string::npos)
        << err;

    EXPECT_TRUE(WaitFor([&] {
        bool front = false;
        WithWindow([&](QVWin* w) { front = w->IsActive(); });
        return front;
    }));
    // The second start left the first one's settings alone.
    EXPECT_EQ(ReadFile(ConfigPath("Quorvel-garden")), before);
    Quit();
}

} // namespace
