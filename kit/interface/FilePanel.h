// BFilePanel: a window of the kit for choosing files or folders: the
// folder's entries in a list (the parent folder first, then folders, then
// files, each sorted), a path field the user can type into, and Open and
// Cancel. Keys: Up/Down select, Enter opens the selected folder (or chooses
// what may be chosen), Backspace goes to the parent folder. With
// B_DIRECTORY_NODE only, Open chooses the selected folder or, with none
// selected, the current one. The choice goes to the target as a copy of
// the message (default B_REFS_RECEIVED) with "refs" (entry_ref); a save
// panel sends "directory" (entry_ref) and "name" (string) instead
// (default B_SAVE_REQUESTED).
#pragma once

#include <EntryRef.h>
#include <Messenger.h>
#include <SupportDefs.h>

class BMessage;
class BWindow;
class BRefFilter;

enum file_panel_mode {
    B_OPEN_PANEL,
    B_SAVE_PANEL,
};

enum file_panel_button {
    B_CANCEL_BUTTON,
    B_DEFAULT_BUTTON,
};

// Node flavours: what an open panel may choose; 0 means files.
enum {
    B_FILE_NODE = 1,
    B_SYMLINK_NODE = 2,
    B_DIRECTORY_NODE = 4,
    B_ANY_NODE = 7,
};

namespace kit
{
class FilePanelWindow;
}

class BFilePanel
{
public:
    // target is copied (NULL: the application); message is owned (NULL:
    // the default). directory NULL: the user's home folder. Only single
    // selection is offered; filters are not used.
    BFilePanel(file_panel_mode mode = B_OPEN_PANEL, BMessenger* target = NULL,
               const entry_ref* directory = NULL, uint32 nodeFlavors = 0,
               bool allowMultipleSelection = true, BMessage* message = NULL,
               BRefFilter* filter = NULL, bool modal = false, bool hideWhenDone = true);
    virtual ~BFilePanel();

    void Show();
    void Hide();
    bool IsShowing() const;

    void SetTarget(BMessenger target);
    BMessenger Messenger() const;
    // Owned; NULL: the default message.
    void SetMessage(BMessage* message);
    BWindow* Window() const;
    file_panel_mode PanelMode() const { return fMode; }

    void SetPanelDirectory(const entry_ref* directory);
    void SetPanelDirectory(const char* directory);
    void GetPanelDirectory(entry_ref* directory) const;
    void SetSaveText(const char* text);
    void SetButtonLabel(file_panel_button button, const char* label);
    void SetHideWhenDone(bool on);
    bool HidesWhenDone() const;
    void Refresh();

private:
    BFilePanel(const BFilePanel&) = delete;
    BFilePanel& operator=(const BFilePanel&) = delete;

    file_panel_mode fMode;
    kit::FilePanelWindow* fWindow;
};
