// A server from a Debian package run by a test on 127.0.0.1, in a folder
// of its own, and the configurations the tests use.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <openssl/evp.h>

#include <LoopbackServer.h>
#include <OS.h>
#include <SupportDefs.h>

namespace local_server
{

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The file's time moves on, as a camera's new snapshot's does.
inline void Touch(const std::string& path, time_t when)
{
    utimbuf times = {when, when};
    utime(path.c_str(), &times);
}

inline std::string Hex(const std::string& text, const EVP_MD* md)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, md, NULL);
    std::string out;
    char two[3];
    for (unsigned int i = 0; i < length; i++) {
        snprintf(two, sizeof(two), "%02x", digest[i]);
        out += two;
    }
    return out;
}

inline const char* Find(const char* const* candidates)
{
    for (; *candidates != NULL; candidates++) {
        if (access(*candidates, X_OK) == 0)
            return *candidates;
    }
    return NULL;
}

// A free port that no other test on this machine has been handed: each
// port handed out is claimed by a file made with O_EXCL, removed with the
// server. Two tests started at once could otherwise both be given a port
// freed a moment before; the second server then fails to listen, and its
// test, finding the port accepting, talks to the first test's server (seen
// with ctest -j10: a node test's login sent to lighttpd).
inline uint16 FreePort(std::string* claim)
{
    const std::string folder = "/tmp/qv-test-ports";
    mkdir(folder.c_str(), 0700);
    for (int i = 0; i < 100; i++) {
        LoopbackServer probe;
        uint16 port = probe.Port();
        probe.Close();
        std::string path = folder + "/" + std::to_string(port);
        int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            *claim = path;
            return port;
        }
    }
    return 0;
}

inline bool Accepting(uint16 port)
{
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(s, (sockaddr*)&a, sizeof(a)) == 0;
    close(s);
    return ok;
}

// One server process in a folder of its own; stopped with the object.
class Server
{
public:
    Server()
    {
        char folder[] = "/tmp/qv-realserver-XXXXXX";
        fDir = mkdtemp(folder);
        fPort = FreePort(&fPortClaim);
    }
    ~Server()
    {
        Stop();
        if (!fPortClaim.empty())
            unlink(fPortClaim.c_str());
        std::string command = "rm -rf '" + fDir + "'";
        int ignored = system(command.c_str());
        (void)ignored;
    }
    const std::string& Dir() const { return fDir; }
    uint16 Port() const { return fPort; }

    // Runs argv with its output in the folder's server.log; true once the
    // port accepts.
    bool Start(const std::vector<std::string>& argv)
    {
        fPid = fork();
        if (fPid == 0) {
            int log = open((fDir + "/server.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(log, 1);
            dup2(log, 2);
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(NULL);
            execv(args[0], args.data());
            _exit(127);
        }
        for (int i = 0; i < 1000; i++) {
            if (Accepting(fPort))
                return true;
            int status;
            if (waitpid(fPid, &status, WNOHANG) == fPid) {
                fPid = -1;
                return false;
            }
            snooze(10000);
        }
        return false;
    }
    std::string Log() const { return ReadFile(fDir + "/server.log"); }
    // Servers write their access logs out when they end.
    void Stop()
    {
        if (fPid > 0) {
            kill(fPid, SIGTERM);
            int status;
            waitpid(fPid, &status, 0);
        }
        fPid = -1;
    }

private:
    std::string fDir;
    uint16 fPort;
    std::string fPortClaim; // the file that claims fPort (see FreePort)
    pid_t fPid = -1;
};

const char* const kLighttpd[] = {"/usr/sbin/lighttpd", "/usr/bin/lighttpd", NULL};

// lighttpd serving folder/www with a Digest login for "viewer" in the realm
// "lighttpd cam"; algorithm "MD5" or "SHA-256".
inline bool StartLighttpd(Server& server, const char* algorithm, const std::string& password)
{
    std::string d = server.Dir();
    mkdir((d + "/www").c_str(), 0700);
    const EVP_MD* md = strcmp(algorithm, "SHA-256") == 0 ? EVP_sha256() : EVP_md5();
    WriteFile(d + "/htdigest",
              "viewer:lighttpd cam:" + Hex("viewer:lighttpd cam:" + password, md) + "\n");
    std::ostringstream conf;
    conf << "server.document-root = \"" << d << "/www\"\n"
         << "server.bind = \"127.0.0.1\"\nserver.port = " << server.Port() << "\n"
         << "server.errorlog = \"" << d << "/error.log\"\n"
         << "server.stat-cache-engine = \"disable\"\n"
         << "server.modules += (\"mod_auth\", \"mod_authn_file\", \"mod_accesslog\")\n"
         << "accesslog.filename = \"" << d << "/access.log\"\n"
         << "accesslog.format = \"%s %U\"\n"
         << "mimetype.assign = (\".jpg\" => \"image/jpeg\")\n"
         << "auth.backend = \"htdigest\"\n"
         << "auth.backend.htdigest.userfile = \"" << d << "/htdigest\"\n"
         << "auth.require = (\"/\" => (\"method\" => \"digest\", \"realm\" => \"lighttpd cam\", "
         << "\"algorithm\" => \"" << algorithm << "\", \"require\" => \"valid-user\"))\n";
    WriteFile(d + "/lighttpd.conf", conf.str());
    return server.Start({Find(kLighttpd), "-D", "-f", d + "/lighttpd.conf"});
}

} // namespace local_server
