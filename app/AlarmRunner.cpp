/*
 * Carries out the enabled actions for an alarm and turns their results into notes for the window.
 * Run settles saving and notifying at once and starts what ends later, the sound and the command;
 * Check, called afterwards, collects those two outcomes. The saved path links the steps: the
 * command and the notification use it when there is one. Results pass through fNotes in _Failed
 * and _Worked, which keeps repeats from being said again.
 */
#include "AlarmRunner.h"

#include <cstdio>

#include <Beep.h>
#include <Diagnostics.h>
#include <Path.h>

#include "DesktopNotify.h"

void AlarmRunner::_Failed(FailureNotes::Kind kind, const BString& text, const std::string& line,
                          std::vector<AlarmNote>* notes)
{
    // fNotes decides whether this is news; if not, neither the diagnostic line nor the note goes
    // out.
    if (!fNotes.Failed(kind, text.String()))
        return;
    Diagnose("Alarm: %s", line.c_str());
    notes->push_back({(int32)kind, text});
}

void AlarmRunner::_Worked(FailureNotes::Kind kind, std::vector<AlarmNote>* notes)
{
    if (!fNotes.Failing(kind))
        return;
    fNotes.Worked(kind);
    // The empty text drops this kind's problem from the window. It is sent only when the kind was
    // failing, so ordinary success stays silent.
    notes->push_back({(int32)kind, BString()});
}

void AlarmRunner::Check(std::vector<AlarmNote>* notes)
{
    if (fBeepAsked) {
        char reason[256];
        int32 ended = 0;
        status_t outcome = last_beep_outcome(reason, sizeof(reason), &ended);
        // An unchanged count means that no sound has ended since: the outcome is an older one, and
        // fBeepAsked stays set for the next Check.
        if (ended != fBeepsSeen) {
            fBeepAsked = false;
            fBeepsSeen = ended;
            if (outcome == B_NO_INIT)
                _Failed(FailureNotes::kSound, "Could not play the sound: no audio device",
                        std::string("could not play the sound: ") + reason, notes);
            else if (outcome != B_OK)
                _Failed(FailureNotes::kSound, "Could not play the sound: the file is unreadable",
                        std::string("could not play the sound: ") + reason, notes);
            else
                _Worked(FailureNotes::kSound, notes);
        }
    }
    BString why;
    bool unstarted;
    // unstarted has no value of its own here: it may be read only after Ended returned true, which
    // has then set it.
    if (fCommand.Ended(&unstarted, &why)) {
        if (unstarted) {
            BString text("Could not run the command: ");
            text << why;
            _Failed(FailureNotes::kCommand, text,
                    std::string("the command did not run: ") + why.String(), notes);
        } else {
            _Worked(FailureNotes::kCommand, notes);
        }
    }
}

void AlarmRunner::Run(vesk::Settings* s, const AlarmEvent& alarm, std::vector<AlarmNote>* notes)
{
    if (s->GetBool("playalarm:enable")) {
        // The count is first read before a sound is asked for, so that one which ended earlier is
        // not taken for this alarm's.
        if (fBeepsSeen < 0)
            last_beep_outcome(NULL, 0, &fBeepsSeen);
        if (system_beep("Quorvel") == B_OK)
            fBeepAsked = true; // its outcome comes later: Check
    }

    BPath saved;
    bool haveFile = false;
    if (s->GetBool("save:enable")) {
        BString folder = s->GetString("save:savepath");
        BString why;
        if (alarm_actions::SaveFrame(folder.String(), alarm.url.String(), alarm.stamp.String(),
                                     alarm.data, alarm.size, &saved, &why) == B_OK) {
            haveFile = true;
            _Worked(FailureNotes::kSave, notes);
        } else {
            BString text("Could not save the frame: ");
            text << why;
            _Failed(FailureNotes::kSave, text,
                    std::string("could not save the frame in ") + folder.String() + ": " +
                        why.String(),
                    notes);
        }
    }

    if (s->GetBool("runfile:enable")) {
        // Without a saved file (saving off, or failed) {FILE} stands for
        // nothing: never for the name of a file that is not there.
        BString command = alarm_actions::Command(s->GetString("runfile:filename"), haveFile,
                                                 haveFile ? saved.Path() : "");
        BString why;
        switch (fCommand.Run(command.String(), &why)) {
        // Started is not yet worked: the shell may still exit with 127, so kCommand is settled in
        // Check.
        case alarm_actions::CommandRunner::kStarted:
            // The note goes, but a command still running at a later alarm
            // is not said again: at "no delay" a quick one would be, at
            // every other alarm.
            if (fNotes.Failing(FailureNotes::kCommandBusy))
                notes->push_back({(int32)FailureNotes::kCommandBusy, BString()});
            break;
        case alarm_actions::CommandRunner::kBusy:
            _Failed(FailureNotes::kCommandBusy,
                    "The command of an earlier alarm still runs: not started again",
                    "the command of an earlier alarm still runs; not started again", notes);
            break;
        case alarm_actions::CommandRunner::kCannotStart: {
            BString text("Could not start the command: ");
            text << why;
            // The same kind as a command the shell could not run, seen later in Check, so either
            // failure replaces the other's note; a busy command has a kind of its own.
            _Failed(FailureNotes::kCommand, text,
                    std::string("could not start the command: ") + why.String(), notes);
            break;
        }
        }
    }

    if (s->GetBool("notify:enable")) {
        char when[32];
        struct tm local;
        localtime_r(&alarm.when, &local);
        strftime(when, sizeof(when), "%H:%M:%S", &local);
        BString summary("ALARM! ");
        summary << fTitle;
        BString body("The picture changed at ");
        body << when << ".";
        NotifyImage image;
        if (haveFile)
            image.path = saved.Path();
        else
            image = MakeThumbnail(alarm.frame.Get());
        std::string why;
        // Send may wait up to kNotifyTimeout, 1.5 s in microseconds, and the calling thread waits
        // with it; as the last step it holds up none of the other actions.
        if (DesktopNotify::Send("Quorvel", summary.String(), body.String(), image, kNotifyTimeout,
                                NULL, &why) == B_OK) {
            _Worked(FailureNotes::kNotify, notes);
        } else {
            BString text("Could not notify: ");
            text << why.c_str();
            _Failed(FailureNotes::kNotify, text, "could not notify: " + why, notes);
        }
    }
}
