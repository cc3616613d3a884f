// A private session bus (dbus-daemon --session) with our own notification
// server on it, for tests of desktop notifications. DBUS_SESSION_BUS_ADDRESS
// points at it while it lives.
#pragma once

#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <OS.h>

class SessionBus
{
public:
    explicit SessionBus(bool withServer = true)
    {
        char tmpl[] = "/tmp/qv-bus-XXXXXX";
        fDir = mkdtemp(tmpl);
        fRecords = fDir + "/calls.jsonl";
        std::string addressFile = fDir + "/address";
        // The session bus's rules without its service folders: nothing is
        // started on demand (an installed notification daemon, say), so the
        // server is ours or there is none.
        std::string config = fDir + "/bus.conf";
        std::ofstream(config)
            << "<busconfig><type>session</type><keep_umask/>"
               "<listen>unix:path="
            << fDir
            << "/bus</listen>"
               "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow receive_sender=\"*\"/>"
               "<allow own=\"*\"/></policy></busconfig>\n";
        fDaemon = Spawn({"dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile",
                         "--print-address=1"},
                        addressFile);
        if (!WaitForLine(addressFile, &fAddress))
            return;
        setenv("DBUS_SESSION_BUS_ADDRESS", fAddress.c_str(), 1);
        if (!withServer) {
            fReady = true;
            return;
        }
        std::string ready = fDir + "/listener.out";
        fListener = Spawn({"/usr/bin/python3", std::string(QV_NOTIFY_LISTENER), fRecords}, ready);
        std::string line;
        fReady = WaitForLine(ready, &line) && line == "ready";
    }
    ~SessionBus()
    {
        for (pid_t pid : {fListener, fDaemon}) {
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        std::string cmd = "rm -rf '" + fDir + "'";
        (void)!system(cmd.c_str());
    }

    bool Ready() const { return fReady; }
    const std::string& Dir() const { return fDir; }

    // The Notify calls received so far, one JSON object each.
    std::vector<std::string> Calls() const
    {
        std::vector<std::string> calls;
        std::ifstream in(fRecords);
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line.back() == '}')
                calls.push_back(line);
        return calls;
    }
    bool WaitForCalls(size_t n, bigtime_t timeout = 10000000) const
    {
        bigtime_t until = system_time() + timeout;
        while (Calls().size() < n && system_time() < until)
            snooze(10000);
        return Calls().size() >= n;
    }

    // The text of "key": "..." in a call (the first one), "" when absent.
    static std::string Text(const std::string& call, const std::string& key)
    {
        std::string open = "\"" + key + "\": \"";
        size_t at = call.find(open);
        if (at == std::string::npos)
            return "";
        std::string out;
        for (size_t i = at + open.size(); i < call.size() && call[i] != '"'; i++) {
            if (call[i] == '\\' && i + 1 < call.size()) {
                char c = call[++i];
                out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
            } else {
                out += call[i];
            }
        }
        return out;
    }
    // The number of "key": N, or -1.
    static long Number(const std::string& call, const std::string& key)
    {
        std::string open = "\"" + key + "\": ";
        size_t at = call.find(open);
        return at == std::string::npos ? -1 : strtol(call.c_str() + at + open.size(), nullptr, 10);
    }

private:
    static pid_t Spawn(const std::vector<std::string>& args, const std::string& out)
    {
        // Everything made before the fork: the test process has threads.
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        pid_t pid = fork();
        if (pid == 0) {
            dup2(fd, 1);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        close(fd);
        return pid;
    }
    static bool WaitForLine(const std::string& path, std::string* line)
    {
        bigtime_t until = system_time() + 10000000;
        while (system_time() < until) {
            std::ifstream in(path);
            std::string text((std::istreambuf_iterator<char>(in)), {});
            size_t nl = text.find('\n');
            if (nl != std::string::npos) {
                *line = text.substr(0, nl);
                return true;
            }
            snooze(10000);
        }
        return false;
    }

    std::string fDir;
    std::string fRecords;
    std::string fAddress;
    pid_t fDaemon = -1;
    pid_t fListener = -1;
    bool fReady = false;
};
