#include "SdlSystem.h"

#include <SDL.h>

#include <mutex>

namespace kit
{

namespace
{
// SDL's start and end of its parts are not safe from two threads at once.
std::mutex gLock;
uint32 gRunning = 0;

uint32 sdl_flag(sdl_part part)
{
    return part == kSdlVideo ? SDL_INIT_VIDEO : SDL_INIT_AUDIO;
}
} // namespace

bool sdl_start(sdl_part part, std::string* reason)
{
    std::lock_guard<std::mutex> g(gLock);
    if (gRunning & part)
        return true;
    if (SDL_InitSubSystem(sdl_flag(part)) != 0) {
        if (reason != NULL)
            *reason = SDL_GetError();
        return false;
    }
    gRunning |= part;
    return true;
}

void sdl_stop(sdl_part part)
{
    std::lock_guard<std::mutex> g(gLock);
    if ((gRunning & part) == 0)
        return;
    SDL_QuitSubSystem(sdl_flag(part));
    gRunning &= ~(uint32)part;
    if (gRunning == 0)
        SDL_Quit();
}

bool sdl_running(sdl_part part)
{
    std::lock_guard<std::mutex> g(gLock);
    return (gRunning & part) != 0;
}

} // namespace kit
