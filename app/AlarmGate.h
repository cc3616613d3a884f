// When a change value raises an alarm: above the threshold, unless an alarm
// came less than the quiet time ago, and unless it is above the upper limit
// (a whole-scene change: lights switched on), which is no alarm and makes
// the frame the new reference. Pure: the caller gives the time.
#pragma once

#include <OS.h>

struct AlarmLimits {
    float threshold = 0.5f;  // "refvalue"
    float upperLimit = 0;    // "alarm:upperlimit"; off unless above the threshold
    bigtime_t quietTime = 0; // "alarm:quiettime"; 0: every frame may alarm
};

enum class AlarmDecision {
    kNone,       // no change worth a word: the reference stays
    kAlarm,      // raise it: the frame becomes the reference
    kQuiet,      // a change, but within the quiet time: the reference stays
    kWholeScene, // above the upper limit: the frame becomes the reference
};

// The frame becomes the reference after these.
inline bool TakesReference(AlarmDecision d)
{
    return d == AlarmDecision::kAlarm || d == AlarmDecision::kWholeScene;
}

class AlarmGate
{
public:
    // The limits as hand-edited files may hold them, made sane: a quiet time
    // within [0, one day], an upper limit that is a number.
    static AlarmLimits Clamped(AlarmLimits limits);

    AlarmDecision Decide(float value, bigtime_t now, const AlarmLimits& limits);
    // Forgets the last alarm (a new URL is a new scene).
    void Reset() { fLastAlarm = -1; }

private:
    bigtime_t fLastAlarm = -1;
};
