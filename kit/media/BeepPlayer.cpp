#include "BeepPlayer.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <SDL.h>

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
constexpr Uint32 kMaxPlayMs = 10000;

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

// alsa-lib prints every failed device probe to standard error, which on a
// machine without a sound card is a screenful per alarm. SDL loads the
// library itself; loading it first lets us give it a quiet error handler.
typedef void (*AlsaErrorHandler)(const char*, int, const char*, int, const char*, ...);

void quiet_alsa_error(const char*, int, const char*, int, const char*, ...) {}

void quiet_alsa()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa == nullptr)
        return;
    typedef int (*SetHandler)(AlsaErrorHandler);
    SetHandler setHandler = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (setHandler != nullptr)
        setHandler(quiet_alsa_error);
    // Kept loaded: the handler lives in the library's state.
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
    // Audio is opened only when a sound is due, long after the display
    // back end has set SDL up; SDL counts subsystem users, so neither
    // takes the other's away. A failed start is tried again next time:
    // a sound server may have come up since.
    if (!fAudioReady) {
        quiet_alsa();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            *outcome = std::string("no audio: ") + SDL_GetError();
            return false;
        }
        fAudioReady = true;
    }

    SDL_AudioSpec audio;
    Uint8* samples = nullptr;
    Uint32 length = 0;
    if (SDL_LoadWAV(request.file.c_str(), &audio, &samples, &length) == nullptr) {
        *outcome = std::string("unreadable: ") + SDL_GetError();
        return false;
    }
    // SDL converts the file's format to the device's.
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &audio, nullptr, 0);
    if (device == 0) {
        *outcome = std::string("no audio: ") + SDL_GetError();
        SDL_FreeWAV(samples);
        if (SDL_GetNumAudioDevices(0) <= 0) {
            // Nothing to play on: start afresh next time.
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            fAudioReady = false;
        }
        return false;
    }
    SDL_QueueAudio(device, samples, length);
    SDL_PauseAudioDevice(device, 0);
    *outcome = "played";

    Uint32 bytesPerSecond =
        Uint32(audio.freq) * audio.channels * (SDL_AUDIO_BITSIZE(audio.format) / 8);
    Uint32 soundMs = bytesPerSecond > 0 ? Uint32(uint64_t(length) * 1000 / bytesPerSecond) : 0;
    Uint32 limit = SDL_GetTicks() + (soundMs < kMaxPlayMs ? soundMs : kMaxPlayMs) + 1000;
    while (SDL_GetQueuedAudioSize(device) > 0 && !SDL_TICKS_PASSED(SDL_GetTicks(), limit))
        SDL_Delay(10);
    // The device still holds its last buffer; let it sound out.
    SDL_Delay(audio.freq > 0 ? Uint32(audio.samples) * 1000 / Uint32(audio.freq) + 50 : 100);
    SDL_CloseAudioDevice(device);
    SDL_FreeWAV(samples);
    return true;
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
