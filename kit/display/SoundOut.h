// Sound output for the kit's sound events, on SDL's audio (SdlSystem.h owns
// SDL): the only way into audio from outside kit/display.
#pragma once

#include <string>

#include <SupportDefs.h>

namespace kit
{

// Plays a WAV file on the default device and returns when it has sounded
// out (at most `maxMs` of it plays). Blocks the calling thread: call it from
// a thread of the caller's own. False when it could not play, with
// "no audio: <reason>" or "unreadable: <reason>" in *outcome; "played" else.
bool play_sound_file(const std::string& path, uint32 maxMs, std::string* outcome);

} // namespace kit
