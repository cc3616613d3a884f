/*
 * Compares each of four stored numbers with its clamped value and writes back only those that
 * differ. The scale is settled before refvalue, because it is that value's upper bound.
 */
#include "SettingValues.h"

#include <Diagnostics.h>
#include <cmath>
#include <cstdio>

void ClampSettings(vesk::Settings* s)
{
    auto said = [](const char* key) {
        Diagnose("Settings: %s out of range in the settings file; clamped\n", key);
    };
    int64 updatetime = s->GetInt64("updatetime");
    if (ClampUpdateTime(updatetime) != updatetime) {
        s->SetInt64("updatetime", ClampUpdateTime(updatetime), true);
        said("updatetime");
    }
    // The scale slider gives 1/256 to 255/256; 1.0 is the default.
    float scale = s->GetFloat("scalevalue");
    // fmax and fmin return the other operand for a NaN, which would give 1/256 here, so a NaN gets
    // the default first.
    float goodScale = std::isnan(scale) ? 1.0f : std::fmin(std::fmax(scale, 1.0f / 256), 1.0f);
    if (!(goodScale == scale)) {
        s->SetFloat("scalevalue", goodScale, true);
        said("scalevalue");
    }
    float ref = s->GetFloat("refvalue");
    float goodRef = std::isnan(ref) ? 0.5f : ref;
    // With a scale of 0.25, a NaN has become 0.5 above and is cut to 0.25 here.
    goodRef = std::fmin(std::fmax(goodRef, 0.0f), goodScale);
    if (!(goodRef == ref)) {
        s->SetFloat("refvalue", goodRef, true);
        said("refvalue");
    }
    int32 port = s->GetInt32("proxy:port");
    if (ClampPort(port) != port) {
        s->SetInt32("proxy:port", ClampPort(port), true);
        said("proxy:port");
    }
}
