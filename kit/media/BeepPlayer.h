// Kit-private: plays sound files in a thread of its own through the display
// kit's sound output, so that a caller never waits for a device.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "BeepPrivate.h"

namespace kit
{
namespace media
{

class BeepPlayer
{
public:
    // The one player of the process; it lives until the process ends.
    static BeepPlayer& Get();

    // Queues a sound; false (and nothing queued) when too many wait.
    bool Play(const std::string& event, const std::string& file);
    bool WaitIdle(bigtime_t timeout);
    BeepReport Report();

private:
    struct Request {
        std::string event;
        std::string file;
    };

    BeepPlayer() = default;
    void Run();
    // Returns the outcome text; true when a device took the sound.
    bool PlayNow(const Request& request, std::string* outcome);
    void Record(const Request& request, bool played, const std::string& outcome);

    std::mutex fLock;
    std::condition_variable fChanged;
    std::deque<Request> fQueue;
    bool fStarted = false;
    bool fBusy = false;
    BeepReport fReport;
};

} // namespace media
} // namespace kit
