// Says each failure of the alarm actions once: the first time it happens,
// and again only when its reason changes or after that action has worked.
// So a missing folder at "no delay" is one line, not one per frame.
#pragma once

#include <String.h>

class FailureNotes
{
public:
    enum Kind { kSound, kSave, kCommand, kCommandBusy, kNotify, kSettings, kKinds };

    // True when this is news: the caller shows and prints it.
    bool Failed(Kind kind, const char* reason);
    void Worked(Kind kind);
    bool Failing(Kind kind) const { return fFailing[kind]; }

private:
    bool fFailing[kKinds] = {};
    BString fReason[kKinds];
};
