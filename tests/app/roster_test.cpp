// BRoster::Launch: children start with exactly their arguments, inherit no
// descriptors, and are reaped without touching other children.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <OS.h>
#include <Roster.h>

namespace
{

// The pids of this process's children that are zombies now.
std::vector<int> ZombieChildren()
{
    std::vector<int> zombies;
    DIR* d = opendir("/proc");
    // An unreadable /proc gives an empty list, the same answer as having no zombies.
    if (d == nullptr)
        return zombies;
    while (dirent* e = readdir(d)) {
        // Names that are not numbers, such as "self", give 0 and are skipped.
        int pid = atoi(e->d_name);
        if (pid <= 0)
            continue;
        std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
        std::string line;
        // A process may end between the listing and this read; it is then left out.
        if (!std::getline(stat, line))
            continue;
        // "pid (comm) state ppid ...": comm may hold spaces, so go from ')'.
        size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        // Skips the parenthesis and the space after it. For "42 (a) b) Z 7", the last ')' leaves
        // "Z 7", so the state is Z and the parent is 7.
        std::istringstream rest(line.substr(close + 2));
        char state;
        int ppid;
        rest >> state >> ppid;
        if (ppid == getpid() && state == 'Z')
            zombies.push_back(pid);
    }
    closedir(d);
    return zombies;
}

// A zombie still has its /proc entry, so this turns true only after the child has been reaped, not
// merely ended.
bool Gone(pid_t pid)
{
    return access(("/proc/" + std::to_string(pid)).c_str(), F_OK) != 0;
}

// The pid in the name keeps test runs at the same time out of each other's files.
std::string TempPath(const char* leaf)
{
    return std::string("/tmp/qv_roster_") + std::to_string(getpid()) + "_" + leaf;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

template <typename F> bool WaitFor(F cond, bigtime_t timeout = 5000000)
{
    bigtime_t end = system_time() + timeout;
    while (!cond()) {
        if (system_time() > end)
            return false;
        snooze(2000);
    }
    return true;
}

} // namespace

TEST(Roster, FinishedChildrenAreReapedAndLeaveNoZombie)
{
    team_id teams[5];
    for (team_id& t : teams)
        ASSERT_EQ(be_roster->Launch("/bin/true", 0, nullptr, &t), B_OK);
    for (team_id t : teams) {
        EXPECT_GT(t, 0);
        EXPECT_TRUE(WaitFor([&] { return Gone(t); })) << "pid " << t << " still listed";
    }
    EXPECT_TRUE(ZombieChildren().empty());
}

// Each thread of the process is one entry in this directory.
int ThreadCount()
{
    int n = 0;
    DIR* d = opendir("/proc/self/task");
    while (d != nullptr && readdir(d) != nullptr)
        n++;
    if (d != nullptr)
        closedir(d);
    return n - 2; // . and ..
}

// Children that outlive each other (alarm commands left open) cost no
// thread each: one reaper serves them all, and knows which still run.
TEST(Roster, ManyLiveChildrenShareOneReaper)
{
    team_id first = -1;
    ASSERT_EQ(be_roster->Launch("/bin/true", 0, nullptr, &first), B_OK);
    ASSERT_TRUE(be_roster->WaitForExit(first, 5000000));
    EXPECT_FALSE(be_roster->IsRunning(first));
    // Counted after a first child has come and gone, so a reaper thread started on first use is
    // already included.
    const int before = ThreadCount();

    std::string gate = TempPath("gate");
    unlink(gate.c_str());
    // Each child loops until the gate file exists, so all 40 are sure to be alive together when
    // the threads are counted.
    std::string script = "while [ ! -e '" + gate + "' ]; do sleep 0.01; done";
    const char* args[] = {"-c", script.c_str()};
    std::vector<team_id> teams(40);
    for (team_id& t : teams) {
        ASSERT_EQ(be_roster->Launch("/bin/sh", 2, args, &t), B_OK);
        EXPECT_TRUE(be_roster->IsRunning(t));
    }
    // Not an exact match, because an unrelated thread may end in the meantime; 40 children must
    // simply add none.
    EXPECT_LE(ThreadCount(), before) << "a thread per child";
    FILE* f = fopen(gate.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    for (team_id t : teams) {
        EXPECT_TRUE(be_roster->WaitForExit(t, 10000000)) << t;
        EXPECT_FALSE(be_roster->IsRunning(t));
    }
    EXPECT_TRUE(ZombieChildren().empty());
    // This process runs, but the roster did not launch it.
    EXPECT_FALSE(be_roster->IsRunning(getpid()));
    unlink(gate.c_str());
}

TEST(Roster, PassesArgumentsExactlyAndNoDescriptors)
{
    // A descriptor without close-on-exec, as a careless library leaves it.
    int leaked = open("/dev/null", O_RDONLY);
    // Numbers 0 to 2 are the standard streams, which a child may rightly have, so the leaked one
    // must lie above them.
    ASSERT_GE(leaked, 3);
    std::string out = TempPath("args");
    std::string fds = TempPath("fds");
    unlink(out.c_str());
    unlink(fds.c_str());
    // The shell puts the first argument after the script into $0, so the loop names it apart from
    // "$@". The descriptor list is written under a temporary name and then renamed, so the file
    // the test waits for appears complete.
    std::string script = "for a in \"$0\" \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" + out +
                         "'; ls /proc/$$/fd > '" + fds + "'.tmp; mv '" + fds + "'.tmp '" + fds +
                         "'";
    // Seven in all: the option, the script and five values chosen to break if they were split,
    // dropped or expanded by a shell on the way.
    const char* args[] = {"-c", script.c_str(),     "zero",   "two words",
                          "",   "'quoted' \"too\"", "$HOME;*"};
    team_id team = -1;
    ASSERT_EQ(be_roster->Launch("/bin/sh", 7, args, &team), B_OK);
    // Waits for the shell to be gone as well as for its file.
    ASSERT_TRUE(WaitFor([&] { return access(fds.c_str(), F_OK) == 0 && Gone(team); }));
    EXPECT_EQ(ReadAll(out), "[zero]\n[two words]\n[]\n['quoted' \"too\"]\n[$HOME;*]\n");
    std::istringstream listed(ReadAll(fds));
    int fd;
    while (listed >> fd)
        EXPECT_NE(fd, leaked) << "inherited descriptor";
    close(leaked);
    unlink(out.c_str());
    unlink(fds.c_str());
}

TEST(Roster, LeavesOtherChildrenAlone)
{
    // The reaper must wait only for its own pids, or pclose loses its status.
    for (int i = 0; i < 5; i++) {
        // Starting a child just before popen gives the reaper something to wait for while pclose
        // collects its own.
        ASSERT_EQ(be_roster->Launch("/bin/true", 0, nullptr), B_OK);
        FILE* p = popen("exit 3", "r");
        ASSERT_NE(p, nullptr);
        int status = pclose(p);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 3);
    }
}

TEST(Roster, RefusesWhatItCannotStart)
{
    // Starts as a value that is not -1, so the check below shows that a failed launch writes it.
    team_id team = 123;
    EXPECT_NE(be_roster->Launch("/no/such/program", 0, nullptr, &team), B_OK);
    EXPECT_EQ(team, -1);
    // A signature and not a path; nothing can be started from it here.
    EXPECT_NE(be_roster->Launch("application/x-vnd.Some-App", 0, nullptr), B_OK);
    EXPECT_NE(be_roster->Launch("/etc/passwd", 0, nullptr), B_OK); // not executable
    // The cast chooses the path overload, since a bare null would also fit the entry_ref one.
    EXPECT_EQ(be_roster->Launch((const char*)nullptr, 0, nullptr), B_BAD_VALUE);
    entry_ref sh("/bin/true");
    EXPECT_EQ(be_roster->Launch(&sh, 0, nullptr), B_OK);
}
