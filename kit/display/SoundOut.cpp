#include "SoundOut.h"

#include <SDL.h>
#include <dlfcn.h>

#include "SdlSystem.h"

namespace kit
{

namespace
{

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

bool play_sound_file(const std::string& path, uint32 maxMs, std::string* outcome)
{
    // Audio is started when a sound is due, and kept; a failed start is
    // tried again next time: a sound server may have come up since.
    std::string why;
    quiet_alsa();
    if (!sdl_start(kSdlAudio, &why)) {
        *outcome = "no audio: " + why;
        return false;
    }

    SDL_AudioSpec audio;
    Uint8* samples = nullptr;
    Uint32 length = 0;
    if (SDL_LoadWAV(path.c_str(), &audio, &samples, &length) == nullptr) {
        *outcome = std::string("unreadable: ") + SDL_GetError();
        return false;
    }
    // SDL converts the file's format to the device's.
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &audio, nullptr, 0);
    if (device == 0) {
        *outcome = std::string("no audio: ") + SDL_GetError();
        SDL_FreeWAV(samples);
        if (SDL_GetNumAudioDevices(0) <= 0)
            sdl_stop(kSdlAudio); // nothing to play on: start afresh next time
        return false;
    }
    SDL_QueueAudio(device, samples, length);
    SDL_PauseAudioDevice(device, 0);
    *outcome = "played";

    Uint32 bytesPerSecond =
        Uint32(audio.freq) * audio.channels * (SDL_AUDIO_BITSIZE(audio.format) / 8);
    Uint32 soundMs = bytesPerSecond > 0 ? Uint32(uint64_t(length) * 1000 / bytesPerSecond) : 0;
    Uint32 limit = SDL_GetTicks() + (soundMs < maxMs ? soundMs : maxMs) + 1000;
    while (SDL_GetQueuedAudioSize(device) > 0 && !SDL_TICKS_PASSED(SDL_GetTicks(), limit))
        SDL_Delay(10);
    // The device still holds its last buffer; let it sound out.
    SDL_Delay(audio.freq > 0 ? Uint32(audio.samples) * 1000 / Uint32(audio.freq) + 50 : 100);
    SDL_CloseAudioDevice(device);
    SDL_FreeWAV(samples);
    return true;
}

} // namespace kit
