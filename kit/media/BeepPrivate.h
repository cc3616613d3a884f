// Kit-private parts of the sound events, for the kit's own tests.
//
// Setting the switch BEEP_LOG (after the application's prefix;
// kit/app/AppIdentity.h) to a file name makes the player append one line per
// sound it handles: "event<TAB>sound file<TAB>outcome", the outcome being
// "played", "no audio: <reason>" or "unreadable: <reason>".
#pragma once

#include <string>

#include <SupportDefs.h>

namespace kit
{
namespace media
{

struct BeepReport {
    int32 requested = 0; // sounds handed to the player
    int32 played = 0;    // sounds an audio device accepted
    int32 ended = 0;     // sounds handled, played or not
    std::string lastEvent;
    std::string lastFile;
    std::string lastOutcome;
};

BeepReport beep_report();

// Waits until the player has handled every sound asked for so far (and
// finished playing it); false on time-out.
bool wait_for_beeps(bigtime_t timeout);

// The mapping file and the default sound, as found now.
std::string sound_mapping_path();
std::string default_sound_path();

} // namespace media
} // namespace kit
