// BAlert: a small window of the kit, centred on the screen, with a text
// (wrapped), a mark for its type and one to three buttons. Go() shows it and
// waits in the calling thread until a button is pressed; the display keeps
// running meanwhile. Enter presses the last button, Escape the first (with
// one button, either presses it). The alert deletes itself.
#pragma once

#include <String.h>
#include <Window.h>

class BButton;
class BInvoker;

enum button_width {
    B_WIDTH_AS_USUAL,
    B_WIDTH_FROM_WIDEST,
    B_WIDTH_FROM_LABEL,
};

enum alert_type {
    B_EMPTY_ALERT,
    B_INFO_ALERT,
    B_IDEA_ALERT,
    B_WARNING_ALERT,
    B_STOP_ALERT,
};

class BAlert : public BWindow
{
public:
    BAlert(const char* title, const char* text, const char* button0, const char* button1 = NULL,
           const char* button2 = NULL, button_width width = B_WIDTH_AS_USUAL,
           alert_type type = B_INFO_ALERT);
    ~BAlert() override;

    // The index of the pressed button. Must not be called in the alert's
    // own thread; the alert is gone when it returns.
    int32 Go();
    // Returns at once; the invoker (owned) is invoked with "which" (int32)
    // when a button is pressed. NULL: nothing is sent.
    status_t Go(BInvoker* invoker);

    void SetShortcut(int32 index, char key);
    char Shortcut(int32 index) const;
    BButton* ButtonAt(int32 index) const;
    int32 CountButtons() const { return fCount; }
    alert_type Type() const { return fType; }

    void MessageReceived(BMessage* message) override;
    bool QuitRequested() override;

private:
    void _Done(int32 index);

    BButton* fButtons[3] = {NULL, NULL, NULL};
    char fShortcuts[3] = {0, 0, 0};
    int32 fCount = 0;
    alert_type fType;
    sem_id fSem = -1;
    int32* fResult = NULL;
    BInvoker* fInvoker = NULL;
    bool fDone = false;
};
