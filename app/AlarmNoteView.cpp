/*
 * Keeps the last alarm's time and a map of problems by kind, and rebuilds the whole text from both
 * after each change. A click only posts a message; the text stays until Clear is called.
 */
#include "AlarmNoteView.h"

#include <ctime>

#include <Font.h>
#include <Window.h>

AlarmNoteView::AlarmNoteView(uint32 clearWhat)
    : lyt::BStringView("", false, B_WILL_DRAW), fClearWhat(clearWhat)
{
    fUseInner = false;
    SetFont(be_bold_font);
    SetHighColor(200, 0, 0, 255);
}

void AlarmNoteView::SetAlarm(time_t when)
{
    char text[32];
    struct tm local;
    localtime_r(&when, &local);
    strftime(text, sizeof(text), "%H:%M:%S", &local);
    fAlarmTime = text;
    _Update();
}

void AlarmNoteView::SetProblem(int32 kind, const char* text)
{
    if (text == NULL || text[0] == 0)
        fProblems.erase(kind);
    else
        fProblems[kind] = text;
    _Update();
}

void AlarmNoteView::Clear()
{
    fAlarmTime = "";
    fProblems.clear();
    _Update();
}

void AlarmNoteView::MouseDown(BPoint)
{
    if (Window() != NULL)
        Window()->PostMessage(fClearWhat);
}

void AlarmNoteView::_Update()
{
    BString text;
    if (fAlarmTime.Length() > 0)
        text << "ALARM! " << fAlarmTime;
    // The map is ordered by kind, so problems keep their order; the dash goes only between parts,
    // since text is still empty before the first.
    for (const auto& [kind, problem] : fProblems) {
        if (text.Length() > 0)
            text << " \xE2\x80\x94 "; // an em dash
        text << problem;
    }
    SetText(text.String());
}
