/*
 * Tests a change value against the threshold, the upper limit and the quiet time, in that order,
 * with the limits clamped first; only a raised alarm updates the remembered time.
 */
#include "AlarmGate.h"

#include <cmath>

namespace
{

const bigtime_t kMaxQuietTime = 24LL * 3600 * 1000000;

} // namespace

AlarmLimits AlarmGate::Clamped(AlarmLimits limits)
{
    if (limits.quietTime < 0)
        limits.quietTime = 0;
    if (limits.quietTime > kMaxQuietTime)
        limits.quietTime = kMaxQuietTime;
    if (!std::isfinite(limits.upperLimit) || limits.upperLimit < 0)
        limits.upperLimit = 0;
    return limits;
}

AlarmDecision AlarmGate::Decide(float value, bigtime_t now, const AlarmLimits& given)
{
    AlarmLimits limits = Clamped(given);
    // Strictly above, as the threshold line has always meant.
    if (!(limits.threshold < value))
        return AlarmDecision::kNone;
    if (limits.upperLimit > limits.threshold && value > limits.upperLimit)
        return AlarmDecision::kWholeScene;
    // Quiet changes do not extend the wait: with 10 s and an alarm at 100 s, 109 s is quiet and
    // 110 s alarms again.
    if (fLastAlarm >= 0 && limits.quietTime > 0 && now - fLastAlarm < limits.quietTime)
        return AlarmDecision::kQuiet;
    fLastAlarm = now;
    return AlarmDecision::kAlarm;
}
