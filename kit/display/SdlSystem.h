// The one owner of SDL in the process. The display back end (video) and the
// sound player (audio, through SoundOut.h) both start their part of SDL
// here, and SDL as a whole is shut down only when neither uses it any more:
// the display closing never takes the audio away from a sound that plays.
#pragma once

#include <string>

#include <SupportDefs.h>

namespace kit
{

enum sdl_part {
    kSdlVideo = 1,
    kSdlAudio = 2,
};

// Starts that part of SDL (once; later calls count nothing twice); false
// with SDL's reason.
bool sdl_start(sdl_part part, std::string* reason);
// That part is no longer used; SDL ends when no part is.
void sdl_stop(sdl_part part);
// Whether the part is started now.
bool sdl_running(sdl_part part);

} // namespace kit
