// One running program per settings file. The first start of an instance
// holds an abstract Unix socket named after its settings file; a second
// start finds it taken, asks the first to bring its window to the front
// and learns its pid. The socket goes away with the process, however it
// ends, so no stale lock is ever left behind.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

class InstanceLock
{
public:
    enum Result {
        kClaimed,     // this process is the instance now
        kRunning,     // another process is; it was asked to come to the front
        kUnavailable, // neither could be made sure of (no sockets): run anyway
    };

    InstanceLock() = default;
    ~InstanceLock();

    // key names what must not be shared (the settings file's full path).
    // When claimed, activate is called (from a thread of the lock's) each
    // time a later start asks. For kRunning, *otherPid is the first one's
    // pid (or -1 if it did not say).
    Result Claim(const std::string& key, std::function<void()> activate, long* otherPid);

private:
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    void _Serve();

    int fListener = -1;
    int fStopPipe[2] = {-1, -1};
    std::thread fThread;
    std::function<void()> fActivate;
};
