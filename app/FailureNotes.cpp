/*
 * Keeps the last reason per kind; Failed returns false only for an unbroken repeat of it.
 */
#include "FailureNotes.h"

bool FailureNotes::Failed(Kind kind, const char* reason)
{
    if (fFailing[kind] && fReason[kind] == reason)
        return false;
    fFailing[kind] = true;
    fReason[kind] = reason;
    return true;
}

void FailureNotes::Worked(Kind kind)
{
    fFailing[kind] = false;
    fReason[kind] = "";
}
