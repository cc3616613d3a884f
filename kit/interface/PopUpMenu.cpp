/*
 * Opens a menu at a point and reports the item chosen, by running a MenuSession in a looper made
 * for that one call. Go() posts kMsgGoOpen, the session then handles the looper's messages, and
 * its closed callback posts kMsgGoDone. A waiting caller is woken by fDone, reads fResult and
 * quits the looper; an async looper quits itself.
 */
#include "PopUpMenu.h"

#include <Looper.h>
#include <MenuItem.h>
#include <Message.h>

#include "MenuSession.h"

namespace
{

enum { kMsgGoOpen = '_kGO', kMsgGoDone = '_kGD' };

// Runs the pop-ups of a Go(): the session needs a looper of its own, since
// the caller waits (or, with async, has gone on).
class MenuGoLooper : public BLooper
{
public:
    MenuGoLooper(BPopUpMenu* menu, BPoint where, bool deliver, bool async)
        : BLooper("menu go"), fMenu(menu), fWhere(where), fDeliver(deliver), fAsync(async),
          fSession(this, NULL)
    {
        fDone = create_sem(0, "menu go");
        fSession.takeFocus = true;
        // Runs in the looper's thread. With async the caller has already got NULL, so invoking the
        // item is the only way to deliver the choice, whatever fDeliver says.
        fSession.chosen = [this](BMenu* menu, BMenuItem* item) {
            fResult = item;
            if (menu->IsRadioMode())
                item->SetMarked(true);
            if (menu->IsLabelFromMarked() && menu->Superitem() != NULL)
                menu->Superitem()->SetLabel(item->Label());
            if (fDeliver || fAsync)
                item->Invoke();
        };
        // Closing comes before the choice is handed over: finish afterwards.
        fSession.closed = [this]() { PostMessage(kMsgGoDone); };
    }
    ~MenuGoLooper() override { delete_sem(fDone); }

    void MessageReceived(BMessage* m) override
    {
        if (m->what == kMsgGoOpen) {
            // A one-pixel anchor just above the point: for (100, 50) it is (100, 49), so a menu
            // placed below it starts at row 50.
            BRect anchor(fWhere.x, fWhere.y - 1, fWhere.x, fWhere.y - 1);
            fSession.Open(fMenu, anchor, 0, false);
            return;
        }
        if (m->what == kMsgGoDone) {
            if (fAsync) {
                // Deleted only now because chosen, which has already run, uses the menu and its
                // item.
                if (fMenu->AsyncAutoDestruct())
                    delete fMenu;
                Quit();
                return;
            }
            // The looper stays alive here, since the caller still has to read fResult from it.
            release_sem(fDone);
            return;
        }
        if (fSession.HandleMessage(m))
            return;
        BLooper::MessageReceived(m);
    }

    BPopUpMenu* fMenu;
    BPoint fWhere;
    bool fDeliver, fAsync;
    kit::MenuSession fSession;
    sem_id fDone;
    BMenuItem* fResult = NULL;
};

} // namespace

BPopUpMenu::BPopUpMenu(const char* name, bool radioMode, bool labelFromMarked, menu_layout layout)
    : BMenu(name, layout)
{
    SetRadioMode(radioMode);
    if (labelFromMarked)
        SetLabelFromMarked(true);
}

BPopUpMenu::~BPopUpMenu() {}

BMenuItem* BPopUpMenu::Go(BPoint where, bool deliversMessage, bool openAnyway, bool async)
{
    return Go(where, deliversMessage, openAnyway, BRect(), async);
}

BMenuItem* BPopUpMenu::Go(BPoint where, bool deliversMessage, bool, BRect, bool async)
{
    MenuGoLooper* looper = new MenuGoLooper(this, where, deliversMessage, async);
    looper->Run();
    // Posted rather than called, so that the session opens in the looper's thread and not in the
    // caller's.
    looper->PostMessage(kMsgGoOpen);
    if (async)
        return NULL;
    acquire_sem(looper->fDone);
    BMenuItem* result = NULL;
    // Quit() needs the lock and ends the looper, so the result is copied first. It stays NULL when
    // the menu closed without a choice.
    if (looper->Lock()) {
        result = looper->fResult;
        looper->Quit();
    }
    return result;
}
