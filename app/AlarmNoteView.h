// The alarm's note in the status bar: "ALARM!" and the time of the last
// alarm, with what went wrong in its actions, until the next alarm or a
// click on it. The ordinary status texts go on beside it.
#pragma once

#include <map>

#include <String.h>

#include "LytBStringView.h"

class AlarmNoteView : public lyt::BStringView
{
public:
    // A click posts `clearWhat` to the window.
    explicit AlarmNoteView(uint32 clearWhat);

    // An alarm at `when` (seconds since the epoch).
    void SetAlarm(time_t when);
    // An action's failure (kind as the watcher counts them); "" drops it.
    void SetProblem(int32 kind, const char* text);
    void Clear();

    bool HasAlarm() const { return fAlarmTime.Length() > 0; }
    void MouseDown(BPoint where) override;

private:
    void _Update();

    uint32 fClearWhat;
    BString fAlarmTime;
    std::map<int32, BString> fProblems;
};
