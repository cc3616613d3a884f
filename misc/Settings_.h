// The settings store: typed, named values in two layers. The persistent
// layer is read from one file in the user's settings folder and is all that
// is written back; the transient layer holds values for this run only and
// shadows the persistent one for ordinary reads. Defaults fill the
// persistent layer where the file had no value.
//
// Every operation takes the store's own lock, so the worker and the window
// threads may use one store at once.
#pragma once

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <Message.h>
#include <Point.h>
#include <Rect.h>
#include <OS.h>
#include <String.h>

namespace vesk {

// Why a settings file could not be written: the step and the system's text.
struct SettingsWriteFailure {
    bool flatten = false; // false: the file could not be made or replaced
    std::string reason;
};

// Replaces the file at path by message, flattened, as the store writes its
// own: a link is written through to the file it names; the new content goes
// to a temporary file of a unique name beside the target (mode 0600: the
// file holds URLs with passwords), is synced and renamed over it, so a
// crash or a full disk leaves the old file or the new one, never half of
// one; a missing folder is made (mode 0700). On failure nothing at path has
// changed and *why says what went wrong.
status_t write_settings_file(const BMessage& message, const std::string& path,
                             SettingsWriteFailure* why);

// What GetMessage returns for a name found in neither layer: what 'BOOM',
// no fields.
extern const BMessage gEmptyMessage;

class Settings {
public:
    // Reads the file name (in the settings folder); with writeOnDestruct
    // the destructor writes it back.
    Settings(const char* name, bool writeOnDestruct);
    ~Settings();

    // Writes the persistent layer to the file name, or without a name to
    // the store's own file (only a store made with writeOnDestruct has
    // one). B_OK, -1 when the file cannot be written, or the error of the
    // folder lookup or of flattening. The file is replaced whole or not at
    // all: a failed write leaves the previous one.
    status_t Write(const char* name = 0);

    // Get: the transient value (unless persistentOnly), else the persistent
    // one, else the type's fallback. Set: persistent replaces an existing
    // persistent value only (a name needs a default first); transient
    // replaces or adds. SetDefault: adds to the persistent layer when it
    // has no value of that type under the name.
    BRect GetRect(const char* name, bool persistentOnly = false) const;
    status_t SetRect(const char* name, BRect value, bool persistent = true);
    status_t SetDefaultRect(const char* name, BRect value);

    BPoint GetPoint(const char* name, bool persistentOnly = false) const;
    status_t SetPoint(const char* name, BPoint value, bool persistent = true);
    status_t SetDefaultPoint(const char* name, BPoint value);

    bool GetBool(const char* name, bool persistentOnly = false) const;
    status_t SetBool(const char* name, bool value, bool persistent = true);
    status_t SetDefaultBool(const char* name, bool value);

    float GetFloat(const char* name, bool persistentOnly = false) const;
    status_t SetFloat(const char* name, float value, bool persistent = true);
    status_t SetDefaultFloat(const char* name, float value);

    int64 GetInt64(const char* name, bool persistentOnly = false) const;
    status_t SetInt64(const char* name, int64 value, bool persistent = true);
    status_t SetDefaultInt64(const char* name, int64 value);

    int32 GetInt32(const char* name, bool persistentOnly = false) const;
    status_t SetInt32(const char* name, int32 value, bool persistent = true);
    status_t SetDefaultInt32(const char* name, int32 value);

    // The text belongs to the store and stays valid as long as the store,
    // whatever is set afterwards (by any thread).
    const char* GetString(const char* name, bool persistentOnly = false) const;
    status_t SetString(const char* name, const char* value, bool persistent = true);
    status_t SetDefaultString(const char* name, const char* value);

    BMessage GetMessage(const char* name, bool persistentOnly = false) const;
    status_t SetMessage(const char* name, const BMessage& value, bool persistent = true);
    status_t SetDefaultMessage(const char* name, const BMessage& value);

    // Drops the transient value of name, whatever its type, so that reads
    // see the persistent one again.
    void RemoveTransient(const char* name);

    // From now on every change of the persistent layer reaches the file
    // within delay (changes close together are written once), so a crash or
    // a kill loses nothing the user set. Only for a store with its own file.
    void WriteChangesWithin(bigtime_t delay);

    // The copy kept of a file that could not be read ("NAME.damaged" beside
    // it), or "" when the file was whole or missing.
    const BString& DamagedCopy() const { return fDamagedCopy; }

private:
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    void _Read(const char* name);
    status_t _Write(const char* name);
    status_t _Changed(bool persistent, status_t setResult);
    void _WriterLoop();

    bool fWriteOnDestruct;
    BString fFileName;
    BMessage fPersistent;
    BMessage fTransient;

    BString fDamagedCopy;

    mutable std::mutex fLock;
    // Held for a whole write, so that writes reach the file in the order of
    // the snapshots they took.
    std::mutex fWriteLock;

    // The writer of WriteChangesWithin; guarded by fLock.
    std::thread fWriter;
    std::condition_variable fWake;
    bigtime_t fWriteDelay = -1;
    bool fDirty = false;
    bool fStopWriter = false;
    // Every text GetString has handed out; set nodes never move, so the
    // texts live as long as the store and memory grows only with distinct
    // values.
    mutable std::set<std::string> fStrings;
};

} // namespace vesk
