// System sound events: a program registers the names of its events, and
// the user maps each to a sound file in an editable text file
// ($XDG_CONFIG_HOME/<config folder>/sounds.conf, lines
// "EventName=/path/to.wav"; the folder is the application's, kit/app/AppIdentity.h).
#pragma once

#include <SupportDefs.h>

// Registers an event: when the mapping file has no line for name, a line
// with the default sound is added (existing lines, the user's edits, are
// never rewritten). flags are accepted for the platform's sake and unused.
status_t add_system_beep_event(const char* name, uint32 flags = 0);

// Plays the sound mapped to eventName (the default sound for NULL) and
// returns at once; the sound plays in the background. Without an audio
// device nothing is played, and that is no error. An event registered by
// this process but missing from the file (one that could not be written)
// plays the default sound, and so does one mapped to a file that is gone.
// B_NAME_NOT_FOUND for an event registered nowhere; an event mapped to an
// empty path is silenced and plays nothing.
status_t system_beep(const char* eventName = nullptr);

// The default sound.
status_t beep();

// How the last sound handed to the player ended, for a program that tells
// its user: B_OK when it played (or none has ended yet), B_NO_INIT when
// there was no audio device, B_IO_ERROR when the file could not be read.
// reason (size bytes, may be NULL) gets the player's words. sequence, when
// given, counts the sounds that have ended, so a caller sees each one once.
status_t last_beep_outcome(char* reason, size_t size, int32* sequence = nullptr);
