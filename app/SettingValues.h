// The ranges of the values the program reads from its settings file. A
// hand-edited file can hold anything; what the program uses stays within
// what its menus and sliders can set.
#pragma once

#include <SupportDefs.h>

#include "Settings_.h"

// The refresh interval: from "no delay" to the longest menu choice.
const bigtime_t kMaxUpdateTime = 900000000;

inline bigtime_t ClampUpdateTime(int64 value)
{
    if (value < 0)
        return 0;
    return value > kMaxUpdateTime ? kMaxUpdateTime : value;
}

// A proxy port outside 1 to 65535 is no port; 8080 is the default.
inline int32 ClampPort(int32 value)
{
    return value >= 1 && value <= 65535 ? value : 8080;
}

// Brings the numbers of a settings store into the ranges above and the
// sliders' (graph scale 1/256 to 1, threshold 0 to the scale); a value out
// of range, or not a number, is replaced in the store, persistently, and
// said once on standard error.
void ClampSettings(vesk::Settings* settings);
