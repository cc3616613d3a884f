// The whole program against cameras that need a login: a Digest camera
// (lighttpd's mod_auth) whose snapshot changes, and an MJPEG stream behind a
// Basic login. Alarms on a scene change save the bytes the camera sent; the
// password appears in nothing the program prints, nor in the History's
// labels; the settings file that holds the URL is the owner's alone.
#include "ProgramFixture.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include <Menu.h>
#include <MenuItem.h>
#include <OS.h>

#include "DemoCam.h"
#include "HttpAuth.h"
#include "LocalServer.h"
#include "QVWin.h"
#include "ScriptedServer.h"

using local_server::ReadFile;

namespace
{

BMessage AlarmSettings(const std::string& url, int64 updatetime, const std::string& folder,
                       const std::string& log)
{
    BMessage m('vesk');
    m.AddString("url", url.c_str());
    m.AddInt64("updatetime", updatetime);
    m.AddBool("save:enable", true);
    m.AddString("save:savepath", folder.c_str());
    m.AddBool("runfile:enable", true);
    std::string command = "printf '%s\\n' {FILE} >> '" + log + "'";
    m.AddString("runfile:filename", command.c_str());
    m.AddFloat("refvalue", 0.02f);
    return m;
}

std::vector<std::string> Files(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> HistoryLabels(QVWin* w)
{
    std::vector<std::string> labels;
    for (int32 i = 0; i < w->HistoryMenu()->CountItems(); i++)
        labels.push_back(w->HistoryMenu()->ItemAt(i)->Label());
    return labels;
}

} // namespace

TEST_F(ProgramTest, DigestCameraAlarmsSavesTheImageAndKeepsThePasswordHidden)
{
    using namespace local_server;
    if (Find(kLighttpd) == NULL)
        GTEST_SKIP() << "lighttpd is not installed here (scripts/install-deps test installs it)";
    const std::string frameA = ReadFile(QV_TEST_DATA "/coffee-a.jpg");
    const std::string frameB = ReadFile(QV_TEST_DATA "/coffee-b.jpg");
    Server server;
    mkdir((server.Dir() + "/www").c_str(), 0700);
    std::string image = server.Dir() + "/www/snap.jpg";
    WriteFile(image, frameA);
    Touch(image, time(NULL) - 100);
    ASSERT_TRUE(StartLighttpd(server, "MD5", "Qv-s3cret@cam")) << server.Log();

    std::string folder = fHome + "/shots";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::string log = fHome + "/files.log";
    std::string url =
        "http://viewer:Qv-s3cret%40cam@127.0.0.1:" + std::to_string(server.Port()) + "/snap.jpg";
    WriteSettings(AlarmSettings(url, 100000, folder, log));

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Start();
    bool first = WaitFor([&] { return GraphValues() >= 1 && Status() == "Not changed"; });
    WriteFile(image, frameB);
    Touch(image, time(NULL) + 10);
    bool saved = WaitFor([&] { return !Files(folder).empty(); });
    std::vector<std::string> labels;
    std::string status = Status();
    WithWindow([&](QVWin* w) { labels = HistoryLabels(w); });
    Quit();
    std::string printed = testing::internal::GetCapturedStdout();
    printed += testing::internal::GetCapturedStderr();
    server.Stop();
    ASSERT_TRUE(first) << status << printed;
    ASSERT_TRUE(saved) << status << printed;

    std::vector<std::string> files = Files(folder);
    EXPECT_EQ(files[0].compare(0, 5, "snap_"), 0) << files[0];
    EXPECT_TRUE(ReadFile(folder + "/" + files[0]) == frameB);
    EXPECT_EQ(ReadFile(log).find("s3cret"), std::string::npos);
    EXPECT_EQ(printed.find("s3cret"), std::string::npos) << printed;
    for (const std::string& label : labels)
        EXPECT_EQ(label.find("s3cret"), std::string::npos) << label;
    // The settings keep the URL as given, for the owner's eyes only.
    struct stat st;
    ASSERT_EQ(stat(ConfigPath("Quorvel").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // One challenge for the kept connection, however many frames.
    std::string access = ReadFile(server.Dir() + "/access.log");
    int challenges = 0, answered = 0;
    std::istringstream lines(access);
    for (std::string line; std::getline(lines, line);) {
        challenges += line.compare(0, 4, "401 ") == 0;
        answered += line.compare(0, 4, "200 ") == 0 || line.compare(0, 4, "304 ") == 0;
    }
    EXPECT_EQ(challenges, 1) << access;
    EXPECT_GE(answered, 3) << access;
}

TEST_F(ProgramTest, MjpegStreamAlarmsOnASceneChangeAndSavesThePart)
{
    DemoCamOptions o;
    o.width = 64;
    o.height = 48;
    o.sceneEvery = 1; // every frame after the first is a big change
    DemoCam frames(o);
    std::set<std::string> sent;
    std::string stream;
    for (int i = 0; i < 12; i++) {
        std::vector<uint8_t> jpeg = frames.EncodeFrame(i);
        std::string part(jpeg.begin(), jpeg.end());
        sent.insert(part);
        stream += "--camframe\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                  std::to_string(part.size()) + "\r\n\r\n" + part + "\r\n";
    }
    ScriptedServer server;
    ScriptedServer::Script script;
    script.ReceiveRequest()
        .Send("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"stream\"\r\n"
              "Content-Length: 0\r\n\r\n")
        .ReceiveRequest()
        .Send("HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=camframe\r\n"
              "Cache-Control: no-cache\r\n\r\n");
    // A camera's pace: a part now and then, each taken at "no delay".
    for (size_t at = 0, next; at < stream.size(); at = next) {
        next = stream.find("--camframe", at + 1);
        if (next == std::string::npos)
            next = stream.size();
        script.Send(stream.substr(at, next - at)).Pause(60);
    }
    server.AddConnection(script);

    std::string folder = fHome + "/shots";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::string log = fHome + "/files.log";
    std::string url =
        "http://watcher:Str3am-pw@127.0.0.1:" + std::to_string(server.Port()) + "/video.mjpg";
    WriteSettings(AlarmSettings(url, 0, folder, log));

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Start();
    bool saved = WaitFor([&] { return Files(folder).size() >= 3; });
    std::vector<std::string> labels;
    WithWindow([&](QVWin* w) { labels = HistoryLabels(w); });
    Quit();
    std::string printed = testing::internal::GetCapturedStdout();
    printed += testing::internal::GetCapturedStderr();
    ASSERT_TRUE(saved) << printed;

    // One request after the challenge, one connection: the stream's parts.
    EXPECT_EQ(server.RequestsReceived(), 2);
    EXPECT_EQ(server.Accepted(), 1);
    EXPECT_NE(server.Received(0).find("Authorization: Basic " +
                                      std::string(Base64("watcher:Str3am-pw").String())),
              std::string::npos);
    for (const std::string& name : Files(folder)) {
        EXPECT_EQ(name.compare(0, 6, "video_"), 0) << name;
        EXPECT_EQ(sent.count(ReadFile(folder + "/" + name)), 1u) << name;
    }
    EXPECT_EQ(printed.find("Str3am"), std::string::npos) << printed;
    EXPECT_EQ(ReadFile(log).find("Str3am"), std::string::npos);
    for (const std::string& label : labels)
        EXPECT_EQ(label.find("Str3am"), std::string::npos) << label;
}
