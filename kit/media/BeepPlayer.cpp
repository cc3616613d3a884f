#include "BeepPlayer.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <SoundOut.h>

#include <AppIdentity.h>

namespace kit
{
namespace media
{

namespace
{

// Alarms can come every cycle; sounds beyond these are dropped rather than
// played long after their alarm.
constexpr size_t kMaxWaiting = 3;
// A sound longer than this is cut off.
constexpr uint32 kMaxPlayMs = 10000;

void append_log(const std::string& line)
{
    const char* path = kit::app_getenv("BEEP_LOG");
    if (path == nullptr || path[0] == '\0')
        return;
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    ssize_t written = write(fd, line.data(), line.size());
    (void)written;
    close(fd);
}

} // namespace

BeepPlayer& BeepPlayer::Get()
{
    // Never destroyed: the detached player thread may still use it while
    // the process exits.
    static BeepPlayer* player = new BeepPlayer();
    return *player;
}

bool BeepPlayer::Play(const std::string& event, const std::string& file)
{
    std::lock_guard<std::mutex> lock(fLock);
    if (fQueue.size() >= kMaxWaiting)
        return false;
    fQueue.push_back({event, file});
    fReport.requested++;
    if (!fStarted) {
        fStarted = true;
        std::thread(&BeepPlayer::Run, this).detach();
    }
    fChanged.notify_all();
    return true;
}

bool BeepPlayer::WaitIdle(bigtime_t timeout)
{
    std::unique_lock<std::mutex> lock(fLock);
    return fChanged.wait_for(lock, std::chrono::microseconds(timeout),
                             [this] { return fQueue.empty() && !fBusy; });
}

BeepReport BeepPlayer::Report()
{
    std::lock_guard<std::mutex> lock(fLock);
    return fReport;
}

void BeepPlayer::Run()
{
    std::unique_lock<std::mutex> lock(fLock);
    for (;;) {
        fChanged.wait(lock, [this] { return !fQueue.empty(); });
        Request request = fQueue.front();
        fQueue.pop_front();
        fBusy = true;
        lock.unlock();

        std::string outcome;
        bool played = PlayNow(request, &outcome);
        Record(request, played, outcome);

        lock.lock();
        fBusy = false;
        fChanged.notify_all();
    }
}

bool BeepPlayer::PlayNow(const Request& request, std::string* outcome)
{
    // The display kit owns SDL; its sound output plays the file here, in the
    // player's thread.
    return play_sound_file(request.file, kMaxPlayMs, outcome);
}

void BeepPlayer::Record(const Request& request, bool played, const std::string& outcome)
{
    append_log(request.event + "\t" + request.file + "\t" + outcome + "\n");
    std::lock_guard<std::mutex> lock(fLock);
    if (played)
        fReport.played++;
    fReport.ended++;
    fReport.lastEvent = request.event;
    fReport.lastFile = request.file;
    fReport.lastOutcome = outcome;
}

} // namespace media
} // namespace kit
