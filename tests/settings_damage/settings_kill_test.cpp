// A writer killed with SIGKILL at random moments, many times over: each
// time the settings file must be one complete write, the old one or a
// newer one, and the next writer must go on from it.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <Message.h>
#include <OS.h>

#include "WriterPattern.h"

namespace
{

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int CountEntries(const std::string& dir)
{
    int n = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                n++;
        closedir(d);
    }
    return n;
}

// The counter of the file as it stands, or -1 while there is no whole file.
int64 FileCounter(const std::string& path)
{
    std::string bytes = ReadAll(path);
    BMessage m;
    int64 counter = -1;
    if (m.Unflatten(bytes.data(), bytes.size()) != B_OK || m.FindInt64("counter", &counter) != B_OK)
        return -1;
    return counter;
}

pid_t StartWriter()
{
    pid_t pid = fork();
    if (pid == 0) {
        execl(SETTINGS_WRITER, SETTINGS_WRITER, (char*)NULL);
        _exit(127);
    }
    return pid;
}

} // namespace

TEST(SettingsKill, AKilledWriterLeavesTheOldOrTheNewFileNeverADamagedOne)
{
    char tmpl[] = "/tmp/qv-settings-kill-XXXXXX";
    std::string config = mkdtemp(tmpl);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    std::string file = config + "/Quorvel";

    const int rounds = getenv("QV_KILL_ROUNDS") ? atoi(getenv("QV_KILL_ROUNDS")) : 150;
    std::mt19937 random(12345);
    int64 last = 0;
    int advanced = 0;
    for (int round = 0; round < rounds; round++) {
        pid_t pid = StartWriter();
        ASSERT_GT(pid, 0);
        // The kill means something only once this writer is under way: wait
        // for its first write (a loaded or sanitized machine starts it
        // slowly), then kill it at a random moment of the writes that follow.
        bigtime_t end = system_time() + 10000000;
        while (FileCounter(file) <= last && system_time() < end)
            snooze(1000);
        snooze(random() % 20000);
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself in round " << round;

        std::string bytes = ReadAll(file);
        BMessage m;
        ASSERT_EQ(m.Unflatten(bytes.data(), bytes.size()), B_OK)
            << "round " << round << ": a damaged file of " << bytes.size() << " bytes";
        int64 counter = -1;
        const char* check = NULL;
        ASSERT_EQ(m.FindInt64("counter", &counter), B_OK) << "round " << round;
        ASSERT_EQ(m.FindString("check", &check), B_OK) << "round " << round;
        EXPECT_EQ(std::string(check), writer_pattern(counter)) << "round " << round;
        EXPECT_GE(counter, last) << "round " << round << ": the file went back";
        if (counter > last)
            advanced++;
        last = counter;
    }
    // Many rounds must have written something, or the kills proved nothing.
    // (A sanitizer build starts the writer slowly: fewer rounds get that far.)
    EXPECT_GT(advanced, rounds / 10);
    // A killed writer may leave its unfinished new file beside the real one;
    // it must never be the real one.
    int entries = CountEntries(config);
    RecordProperty("leftover_entries", entries);
    printf("%d rounds, last counter %lld, %d entries in the folder\n", rounds, (long long)last,
           entries);
    // Each write removes what writers killed before it left: at most the
    // file and the last killed writer's unfinished one remain.
    EXPECT_LE(entries, 2);
    std::string cmd = "rm -rf '" + config + "'";
    (void)!system(cmd.c_str());
}
