/*
 * Lets the user edit the proxy and the alarm actions. The constructor builds the controls and
 * shows the window; Show fills them from the shared settings each time, and SetConfig writes them
 * back, as transient values for Use or persistently for Save. Use, Save, Cancel, Escape and the
 * close button hide the window without destroying it, so it can be shown again. Messages drive the
 * rest: check boxes refresh what is enabled, Browse buttons open file panels whose answers fill
 * the fields, and fMessenger carries word of changes to the main window.
 */
#include "ConfigWin.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <cmath>

#include <AppDefs.h>
#include <CheckBox.h>
#include <Entry.h>
#include <FilePanel.h>
#include <InterfaceDefs.h>
#include <Messenger.h>
#include <Path.h>
#include <Screen.h>
#include <TextView.h>

#include "AlarmActions.h"
#include "AlarmGate.h"
#include "LytBBox.h"
#include "LytBButton.h"
#include "LytBCheckBox.h"
#include "LytFrame.h"
#include "LytSpace.h"
#include "LytSplit.h"
#include "LytBStringView.h"
#include "LytBTextControl.h"
#include "QVApp.h"

namespace {

inline vesk::Settings* S() { return QVApp::fSettings; }

// The keys that SetConfig writes, all of them. One added there but not here would keep its
// transient value after a Save.
const char* const kDialogKeys[] = {"proxy:enable",     "proxy:host",      "proxy:port",
                                   "playalarm:enable", "save:enable",     "save:savepath",
                                   "runfile:enable",   "runfile:filename", "notify:enable",
                                   "alarm:quiettime",  "alarm:upperlimit"};

// What the upper limit's field offers while the limit is off.
const char* const kUpperSuggestion = "0.9";

void DigitsOnly(lyt::BTextControl* field, int32 maxBytes)
{
    BTextView* text = field->TextView();
    text->SetMaxBytes(maxBytes);
    for (uint32 c = 0; c < 256; c++)
        text->DisallowChar(c);
    for (uint32 c = '0'; c <= '9'; c++)
        text->AllowChar(c);
}

} // namespace

// Takes over target and message, which the destructor deletes, so both must come from new. The
// last line calls Show, which reads the settings into the controls, so they must all exist by
// then.
ConfigWin::ConfigWin(BMessenger* target, BMessage* message)
    : lyt::Window(BRect(0, 0, 0, 0), "Config", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL,
                  B_NOT_ZOOMABLE | B_ASYNCHRONOUS_CONTROLS, B_CURRENT_WORKSPACE),
      fMessenger(target), fMessage(message), fSavePanel(NULL), fRunPanel(NULL)
{
    // 400 x 50 at a scale of 1: the layout's smallest height, and room for
    // the fields.
    S()->SetDefaultRect("config:winpos",
                        BRect(10, 40, 10 + kit::scaled(400) - 1, 40 + kit::scaled(50) - 1));
    BRect frame = S()->GetRect("config:winpos");
    MoveTo(frame.LeftTop());
    // The sides of a BRect are inclusive, hence the - 1 above: at a scale of 1 the default runs
    // from 10 to 409 and 40 to 89, and 400 x 50 pixels are asked for as 399 and 49.
    ResizeTo(frame.right - frame.left, frame.bottom - frame.top);

    const uint32 kFieldFlags = B_WILL_DRAW | B_NAVIGABLE;
    const uint32 kButtonFlags = B_FULL_UPDATE_ON_RESIZE | B_WILL_DRAW | B_NAVIGABLE;

    lyt::VSplit* root = new lyt::VSplit();
    lyt::Frame* top = new lyt::Frame(lyt::Frame::style(1));
    top->fUseInner = false;
    lyt::VSplit* boxes = new lyt::VSplit();

    // The proxy box, labelled by its own check box.
    lyt::BBox* proxyBox = new lyt::BBox(NULL, B_FANCY_BORDER);
    fProxyEnable = new BCheckBox(BRect(0, 0, 99, 39), NULL, "Proxy", new BMessage('endi'),
                                 B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
    fProxyEnable->SetFont(be_bold_font, B_FONT_ALL);
    proxyBox->SetLabel(fProxyEnable);
    lyt::HSplit* proxyRow = new lyt::HSplit();
    lyt::BStringView* proxyLabel = new lyt::BStringView("Proxy", true, B_WILL_DRAW);
    proxyLabel->SetInnerRight(0);
    proxyRow->AddObject(proxyLabel);
    fProxyHost = new lyt::BTextControl("", NULL, kFieldFlags);
    fProxyHost->SetInnerLeft(0);
    proxyRow->AddObject(fProxyHost);
    lyt::BStringView* portLabel = new lyt::BStringView("Port", true, B_WILL_DRAW);
    portLabel->SetInnerRight(0);
    proxyRow->AddObject(portLabel);
    fProxyPort = new lyt::BTextControl("", NULL, kFieldFlags);
    fProxyPort->SetInnerLeft(0);
    BTextView* portText = fProxyPort->TextView();
    portText->SetMaxBytes(5);
    for (uint32 c = 0; c < 256; c++)
        portText->DisallowChar(c);
    for (uint32 c = '0'; c <= '9'; c++)
        portText->AllowChar(c);
    proxyRow->AddObject(fProxyPort, 0, 0.2f);
    proxyBox->AddObject(proxyRow);
    boxes->AddObject(proxyBox);

    // The frame-change actions.
    lyt::BBox* actionBox = new lyt::BBox("Frame-change action", B_FANCY_BORDER);
    // Six rows of two cells. A row with a single control is filled up with a Space, so that the
    // next one starts in the first column.
    lyt::GridSplit* grid = new lyt::GridSplit(2, 6);
    fPlayAlarm = new lyt::BCheckBox("Play sound", new BMessage('endi'), kFieldFlags);
    grid->AddObject(fPlayAlarm, 1);
    grid->AddObject(new lyt::Space());

    fSaveEnable = new lyt::BCheckBox("Save frame", new BMessage('endi'), kFieldFlags);
    grid->AddObject(fSaveEnable, 1);
    lyt::HSplit* saveRow = new lyt::HSplit();
    fSavePath = new lyt::BTextControl("/boot/home/", NULL, kFieldFlags);
    saveRow->AddObject(fSavePath);
    fSaveBrowse = new lyt::BButton("Browse", new BMessage('spbr'), kButtonFlags);
    saveRow->AddObject(fSaveBrowse, 0, 0);
    grid->AddObject(saveRow);

    fRunFileEnable = new lyt::BCheckBox("Run file", new BMessage('endi'), kFieldFlags);
    grid->AddObject(fRunFileEnable, 1);
    lyt::HSplit* runRow = new lyt::HSplit();
    fRunFileName = new lyt::BTextControl(NULL, NULL, kFieldFlags);
    runRow->AddObject(fRunFileName);
    fRunFileBrowse = new lyt::BButton("Browse", new BMessage('sprn'), kButtonFlags);
    runRow->AddObject(fRunFileBrowse, 0, 0);
    grid->AddObject(runRow);

    fNotifyEnable = new lyt::BCheckBox("Notify", new BMessage('endi'), kFieldFlags);
    grid->AddObject(fNotifyEnable, 1);
    grid->AddObject(new lyt::Space());

    // At most one alarm in so many seconds; 0: every frame may alarm.
    grid->AddObject(new lyt::BStringView("Quiet time", true, B_WILL_DRAW), 1);
    lyt::HSplit* quietRow = new lyt::HSplit();
    fQuietTime = new lyt::BTextControl("0", NULL, kFieldFlags);
    // Five digits allow 99999, more than a day; SetConfig brings that down to 86400.
    DigitsOnly(fQuietTime, 5);
    quietRow->AddObject(fQuietTime, 0, 0.3f);
    quietRow->AddObject(new lyt::BStringView("seconds between alarms", true, B_WILL_DRAW));
    grid->AddObject(quietRow);

    // A change above this is the whole scene (lights switched on): no
    // alarm, and the frame becomes the reference.
    fUpperEnable = new lyt::BCheckBox("Ignore changes above", new BMessage('endi'), kFieldFlags);
    grid->AddObject(fUpperEnable, 1);
    fUpperLimit = new lyt::BTextControl(kUpperSuggestion, NULL, kFieldFlags);
    grid->AddObject(fUpperLimit);
    actionBox->AddObject(grid);
    boxes->AddObject(actionBox);
    top->AddObject(boxes);
    root->AddObject(top);

    lyt::HSplit* buttons = new lyt::HSplit();
    buttons->SetInner(2);
    buttons->AddObject(new lyt::Space(), 0, 1.0f);
    buttons->AddObject(new lyt::BButton("Cancel", new BMessage('cncl'), kButtonFlags), 0, 0);
    buttons->AddObject(new lyt::BButton("Use", new BMessage('use '), kButtonFlags), 0, 0);
    lyt::BButton* save = new lyt::BButton("Save", new BMessage('save'), kButtonFlags);
    buttons->AddObject(save, 0, 0);
    save->MakeDefault(true);
    root->AddObject(buttons);

    AddObject(root);
    SetTitle(_TitleFor(_MainWindow()).String());
    // A dialog of its main window: a window manager keeps it above that.
    if (BWindow* main = _MainWindow())
        SetTransientFor(main);
    Show();
}

// NULL when there is no messenger, when its target is gone or not in this process, or when the
// looper is no window, so callers have to check.
BWindow* ConfigWin::_MainWindow() const
{
    BLooper* looper = NULL;
    if (fMessenger == NULL || fMessenger->Target(&looper) == NULL)
        return NULL;
    return dynamic_cast<BWindow*>(looper);
}

BString ConfigWin::_TitleFor(const BWindow* main)
{
    // "Quorvel - garden" has the dialog "Quorvel settings - garden".
    BString title(main != NULL ? main->Title() : "");
    const char kApp[] = "Quorvel";
    if (title.Length() == 0)
        return BString("Quorvel settings");
    // sizeof counts the closing zero, hence the - 1: seven letters are compared and then skipped,
    // which leaves " - garden". A title such as "Front door" becomes "Settings - Front door".
    if (strncmp(title.String(), kApp, sizeof(kApp) - 1) == 0) {
        BString named("Quorvel settings");
        named << (title.String() + sizeof(kApp) - 1);
        return named;
    }
    BString other("Settings - ");
    other << title;
    return other;
}

ConfigWin::~ConfigWin()
{
    S()->SetRect("config:winpos", Frame(), true);
    delete fSavePanel;
    delete fRunPanel;
    delete fMessenger;
    delete fMessage;
}

// Overwrites whatever the fields hold, which is how edits left behind by Cancel are dropped at the
// next Show.
void ConfigWin::ReadConfig()
{
    vesk::Settings* s = S();
    fProxyEnable->SetValue(s->GetBool("proxy:enable") ? B_CONTROL_ON : B_CONTROL_OFF);
    fProxyHost->SetText(s->GetString("proxy:host"));
    char port[32];
    snprintf(port, sizeof(port), "%d", (int)s->GetInt32("proxy:port"));
    fProxyPort->SetText(port);
    fPlayAlarm->SetValue(s->GetBool("playalarm:enable") ? B_CONTROL_ON : B_CONTROL_OFF);
    fSaveEnable->SetValue(s->GetBool("save:enable") ? B_CONTROL_ON : B_CONTROL_OFF);
    fSavePath->SetText(s->GetString("save:savepath"));
    fRunFileEnable->SetValue(s->GetBool("runfile:enable") ? B_CONTROL_ON : B_CONTROL_OFF);
    fRunFileName->SetText(s->GetString("runfile:filename"));
    fNotifyEnable->SetValue(s->GetBool("notify:enable") ? B_CONTROL_ON : B_CONTROL_OFF);
    // Stored in microseconds but shown in whole seconds: 90500000 shows as 90. A negative value
    // from a hand-edited file shows as 0, one above a day as 86400.
    bigtime_t quiet = AlarmGate::Clamped(AlarmLimits{0, 0, s->GetInt64("alarm:quiettime")}).quietTime;
    char seconds[32];
    snprintf(seconds, sizeof(seconds), "%lld", (long long)(quiet / 1000000));
    fQuietTime->SetText(seconds);
    // Zero or less means off: the box is unticked and the field offers 0.9 instead of the stored
    // number.
    float upper = s->GetFloat("alarm:upperlimit");
    fUpperEnable->SetValue(upper > 0 ? B_CONTROL_ON : B_CONTROL_OFF);
    char value[32];
    snprintf(value, sizeof(value), "%g", upper);
    fUpperLimit->SetText(upper > 0 ? value : kUpperSuggestion);
    // SetValue sends no message, so 'endi' would not come by itself.
    EnableDisableControls();
}

// Looks only at the check boxes. A disabled field keeps its text and SetConfig still stores it, so
// the proxy host is there when the box is ticked again; the upper limit is the exception, stored
// as 0 when unticked.
void ConfigWin::EnableDisableControls()
{
    bool proxy = fProxyEnable->Value() == B_CONTROL_ON;
    fProxyHost->SetEnabled(proxy);
    fProxyPort->SetEnabled(proxy);
    bool save = fSaveEnable->Value() == B_CONTROL_ON;
    fSavePath->SetEnabled(save);
    fSaveBrowse->SetEnabled(save);
    bool run = fRunFileEnable->Value() == B_CONTROL_ON;
    fRunFileName->SetEnabled(run);
    fRunFileBrowse->SetEnabled(run);
    fUpperLimit->SetEnabled(fUpperEnable->Value() == B_CONTROL_ON);
}

void ConfigWin::SetConfig(bool persistent)
{
    vesk::Settings* s = S();
    bool proxyOn = fProxyEnable->Value() == B_CONTROL_ON;
    BString host = fProxyHost->Text();
    int32 port = (int32)strtol(fProxyPort->Text(), NULL, 10);

    // Only the proxy settings are compared, and before anything is removed or written: afterwards
    // the fields would equal the settings and no change would be seen.
    int32 changed = 0;
    if (proxyOn != s->GetBool("proxy:enable"))
        changed = 1;
    else if (host != s->GetString("proxy:host"))
        changed = 1;
    else if (port != s->GetInt32("proxy:port"))
        changed = 1;

    // After an earlier "Use", "Save" must leave no transient value behind
    // that would go on shadowing what was saved.
    if (persistent)
        for (const char* key : kDialogKeys)
            s->RemoveTransient(key);

    s->SetBool("proxy:enable", proxyOn, persistent);
    s->SetString("proxy:host", host.String(), persistent);
    s->SetInt32("proxy:port", port, persistent);
    s->SetBool("playalarm:enable", fPlayAlarm->Value() == B_CONTROL_ON, persistent);
    s->SetBool("save:enable", fSaveEnable->Value() == B_CONTROL_ON, persistent);
    s->SetString("save:savepath", fSavePath->Text(), persistent);
    s->SetBool("runfile:enable", fRunFileEnable->Value() == B_CONTROL_ON, persistent);
    s->SetString("runfile:filename", fRunFileName->Text(), persistent);
    s->SetBool("notify:enable", fNotifyEnable->Value() == B_CONTROL_ON, persistent);
    // An empty field gives 0, no quiet time. The product needs 64 bits: 99999 gives 99999000000,
    // which Clamped cuts to 86400000000.
    bigtime_t quiet = (bigtime_t)strtoll(fQuietTime->Text(), NULL, 10) * 1000000;
    s->SetInt64("alarm:quiettime", AlarmGate::Clamped(AlarmLimits{0, 0, quiet}).quietTime,
                persistent);
    // Stays 0, the off value, when the box is unticked. Text that is no number, a negative one or
    // "inf" also ends up as 0, so the box comes back unticked at the next Show.
    float upper = 0;
    if (fUpperEnable->Value() == B_CONTROL_ON)
        upper = AlarmGate::Clamped(AlarmLimits{0, strtof(fUpperLimit->Text(), NULL), 0}).upperLimit;
    s->SetFloat("alarm:upperlimit", upper, persistent);
    // The graph draws the upper limit.
    fMessenger->SendMessage('cnfa');

    if (changed != 0) {
        // A copy, since fMessage is used again: adding to the original would pile up one more
        // "changed" each time.
        BMessage notice(*fMessage);
        notice.AddInt32("changed", changed);
        fMessenger->SendMessage(&notice, (BHandler*)NULL, B_INFINITE_TIMEOUT);
    }
}

void ConfigWin::MessageReceived(BMessage* message)
{
    switch (message->what) {
    case 'endi':
        EnableDisableControls();
        break;
    case 'spbr':
        _Browse(&fSavePanel, 'fpsa', fSavePath, B_DIRECTORY_NODE);
        break;
    case 'sprn':
        // The command is a program: choose a file.
        _Browse(&fRunPanel, 'fprn', fRunFileName, B_FILE_NODE);
        break;
    case 'fpsa':
        _PanelChose(message, fSavePath, false);
        break;
    case 'fprn':
        _PanelChose(message, fRunFileName, true);
        break;
    case 'use ':
        SetConfig(false);
        Hide();
        break;
    case 'save':
        SetConfig(true);
        Hide();
        break;
    case 'cncl':
        Hide();
        break;
    case B_KEY_DOWN: {
        int32 raw;
        // Escape acts as Cancel; another key, or a message without raw_char, goes on to the base
        // class.
        if (message->FindInt32("raw_char", &raw) == B_OK && raw == B_ESCAPE)
            Hide();
        else
            lyt::Window::MessageReceived(message);
        break;
    }
    default:
        lyt::Window::MessageReceived(message);
        break;
    }
}

void ConfigWin::_Browse(BFilePanel** panel, uint32 what, lyt::BTextControl* field,
                        uint32 flavors)
{
    // The panel is made at the first use and kept, so the field's path sets the starting place
    // only that one time.
    if (*panel == NULL) {
        BEntry entry(field->Text(), false);
        entry_ref ref;
        // A field that names nothing on disk, such as a quoted command with {FILE}, gives no ref,
        // and the panel opens at its own default place.
        bool haveRef = entry.GetRef(&ref) == B_OK && entry.Exists();
        *panel = new BFilePanel(B_OPEN_PANEL, NULL, haveRef ? &ref : NULL, flavors, false,
                                new BMessage(what), NULL, false, true);
        (*panel)->SetTarget(BMessenger(this));
    }
    (*panel)->Show();
}

void ConfigWin::_PanelChose(BMessage* message, lyt::BTextControl* field, bool asCommand)
{
    entry_ref ref;
    if (message->FindRef("refs", &ref) != B_OK)
        return;
    // The true follows symbolic links, so the field gets the path of what a link leads to.
    BEntry entry(&ref, true);
    BPath path;
    if (entry.GetPath(&path) != B_OK || path.Path() == NULL)
        return;
    if (asCommand) {
        // Unquoted, the shell would split the path at its spaces. /tmp/my prog becomes '/tmp/my
        // prog' {FILE}, and the tail is where Command later puts the saved frame.
        BString command = alarm_actions::ShellQuote(path.Path());
        command << " {FILE}";
        field->SetText(command.String());
    } else {
        field->SetText(path.Path());
    }
}

// Returning false keeps the window's thread and controls alive, so the close button does the same
// as Cancel.
bool ConfigWin::QuitRequested()
{
    Hide();
    return false;
}

void ConfigWin::Show()
{
    ReadConfig();
    BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
    // Over the middle of the window it belongs to, and on the screen. The
    // main window shows the dialog from its own thread, so its frame holds.
    if (BWindow* main = _MainWindow()) {
        BRect over = main->Frame(), f = Frame();
        // Centred, then pushed back onto the screen: with a width of 399, a main window from 1700
        // to 1999 gives 1650, which a screen ending at 1919 limits to 1520. The left and top edges
        // are applied last and so win when the dialog is larger than the screen.
        float x = std::floor((over.left + over.right - f.Width()) / 2);
        float y = std::floor((over.top + over.bottom - f.Height()) / 2);
        x = std::max(screen.left, std::min(x, screen.right - f.Width()));
        y = std::max(screen.top, std::min(y, screen.bottom - f.Height()));
        MoveTo(x, y);
    }
    // Still possible when the dialog is larger than the screen, or when there is no main window to
    // place it by and the stored position lies outside.
    if (!screen.Contains(Frame()))
        MoveTo(10, 40);
    lyt::Window::Show();
}
