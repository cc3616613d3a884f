/*
 * Shows the camera's newest frame, its difference picture and a graph of the comparison values,
 * and turns the user's input into settings and requests for the frame watcher. The constructor
 * sets the defaults, builds both layouts and starts the watcher last; the watcher's news comes
 * back as messages, and _NewBitmap collects the finished frames from it. A change is stored in
 * fSettings first and then passed on, because requests are built from the settings. Only one
 * layout is attached at a time, and fSelection and the image size serve both. The destructor
 * saves, stops the watcher and only then reports to QVApp.
 */
#include "QVWin.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include <AppDefs.h>
#include <Application.h>
#include <BitmapStream.h>
#include <Beep.h>
#include <DataIO.h>
#include <Font.h>
#include <Menu.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <MessageQueue.h>
#include <Messenger.h>
#include <PopUpMenu.h>
#include <Screen.h>
#include <TranslatorRoster.h>

#include "AlarmActions.h"
#include "AlarmNoteView.h"
#include "FailureNotes.h"
#include "ConfigWin.h"
#include "DeltaCompare.h"
#include "LoadView.h"
#include "LytFrame.h"
#include "LytLine.h"
#include "LytBMenuBar.h"
#include "LytBMenuField.h"
#include "LytProgressBar.h"
#include "LytSpace.h"
#include "LytSplit.h"
#include "LytBStringView.h"
#include "LytBTextControl.h"
#include "MiniSlider.h"
#include "QVApp.h"
#include "SettingValues.h"
#include "SelectionBitmapView.h"
#include "URL.h"

namespace
{
// The "winpos" of an instance that has never been closed.
const BPoint kNoPlace(-100000, -100000);
} // namespace

namespace
{

// A public web camera's JPEG snapshot over plain HTTP.
const char* kDefaultUrl = "http://webcam.st-malo.com/axis-cgi/jpg/image.cgi";

// Each code is three things at once: the menu item's message, the key in fUpdateTimeMap and a case
// in MessageReceived. A new row needs its case there too, or choosing it does nothing. Values are
// microseconds.
const struct {
    uint32 code;
    bigtime_t value;
    const char* label;
} kRefreshRows[] = {
    {'u0s ', 0, "no delay"},          {'u05s', 500000, "1/2 second"},
    {'u1s ', 1000000, "1 second"},    {'u5s ', 5000000, "5 seconds"},
    {'u10s', 10000000, "10 seconds"}, {'u15s', 15000000, "15 seconds"},
    {'u30s', 30000000, "30 seconds"}, {'u1m ', 60000000, "1 minute"},
    {'u5m ', 300000000, "5 minute"},  {'u10m', 600000000, "10 minute"},
    {'u15m', 900000000, "15 minute"},
};

const rgb_color kFetchColour = lyt::makergb(152, 152, 255, 255);
const rgb_color kWaitColour = lyt::makergb(255, 152, 152, 255);

} // namespace

// --- construction and destruction ----------------------------------------------

QVWin::QVWin(const char* title, vesk::Settings* settings)
    : lyt::Window(BRect(10, 40, 59, 89), title, B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL,
                  B_ASYNCHRONOUS_CONTROLS, B_CURRENT_WORKSPACE),
      fSettings(settings), fWatcher(NULL), fDownloading(false), fWaitColour(false),
      fImageWidth(320), fImageHeight(240), fConfigWin(NULL), fFullScreen(0), fNormalGui(NULL),
      fHistoryMenu(NULL), fBitmapView(NULL), fDeltaView(NULL), fLoadView(NULL), fRefSlider(NULL),
      fScaleSlider(NULL), fUrlControl(NULL), fStatusView(NULL), fProgressBar(NULL),
      fFullScreenGui(NULL), fFullScreenView(NULL), fRefreshField(NULL)
{
    // Filled before the layouts are built: GuiAddress looks the saved refresh time up in this map.
    for (const auto& row : kRefreshRows)
        fUpdateTimeMap.Add(row.code, row.value);

    vesk::Settings* s = fSettings;
    // No saved place: the desktop places a new instance (kNoPlace).
    s->SetDefaultPoint("winpos", kNoPlace);
    // The content size the user gave the window; (0, 0) while it is ours.
    s->SetDefaultPoint("winsize", BPoint(0, 0));
    // The defaults from here on must be in place before NormalGui runs, since its builders read
    // the URL, the refresh time and the slider values from the settings.
    s->SetDefaultString("url", kDefaultUrl);
    s->SetDefaultInt64("updatetime", 300000000);
    s->SetDefaultFloat("refvalue", 0.5f);
    s->SetDefaultFloat("scalevalue", 1.0f);
    s->SetDefaultBool("playalarm:enable", false);
    s->SetDefaultBool("save:enable", false);
    BString home(getenv("HOME") ? getenv("HOME") : "/");
    s->SetDefaultString("save:savepath", home.String());
    s->SetDefaultRect("selectrect", BRect(0, 0, -1, -1));
    s->SetDefaultMessage("urlhistory", BMessage('urls'));
    s->SetDefaultBool("runfile:enable", false);
    // Linux has no platform image viewer: open the frame in the desktop's.
    s->SetDefaultString("runfile:filename", "xdg-open {FILE}");
    s->SetDefaultBool("proxy:enable", false);
    s->SetDefaultString("proxy:host", "");
    s->SetDefaultInt32("proxy:port", 8080);
    // The alarm's quiet time (0: every frame may alarm) and upper limit
    // (0: off), and the desktop notification.
    s->SetDefaultInt64("alarm:quiettime", 0);
    s->SetDefaultFloat("alarm:upperlimit", 0.0f);
    s->SetDefaultBool("notify:enable", false);
    // A hand-edited file may hold anything; the menus' and sliders' ranges hold.
    ClampSettings(s);

    fImageWidth = 320;
    fImageHeight = 240;
    fFullScreen = 0;

    // Both layouts exist from the start though only the normal one is attached. _NewBitmap feeds
    // the views of both, so neither may be missing when the first frame comes.
    fNormalGui = NormalGui();
    fFullScreenGui = FullScreenGui();
    AddObject(fNormalGui);
    _FirstSize();

    // Needs fHistoryMenu, which GuiMenu has made by now.
    ReadHistroryFromConfig();
    fBitmapView->SetSelectionRect(s->GetRect("selectrect"));
    // Read back from the view rather than from the settings, so that fSelection is what the view
    // really holds.
    fSelection = fBitmapView->GetSelectionRect();
    SetStatusMessage("Init...");
    // A settings file that could not be read was kept aside: say where.
    if (s->DamagedCopy().Length() > 0) {
        BString copy = s->DamagedCopy(), note("Settings file damaged: kept as ");
        int32 slash = copy.FindLast('/');
        // Only the file name is shown, the part after the last slash; a path without a slash is
        // shown whole.
        note << (slash >= 0 ? copy.String() + slash + 1 : copy.String());
        fAlarmNote->SetProblem(FailureNotes::kSettings, note.String());
        _StatusRowShares();
    }
    if (s->GetPoint("winpos") == kNoPlace)
        LetDesktopPlace();
    else
        MoveTo(s->GetPoint("winpos"));
    Show();

    // Started last: its messages lead to handlers that use the views, the history menu and the
    // selection set up above.
    fWatcher = new FrameWatcher(fSettings, BMessenger(this));
    fWatcher->SetTitle(Title());
    fWatcher->Start(_Request(), FrameSelection{fSelection, fImageWidth, fImageHeight});
}

QVWin::~QVWin()
{
    // Quit must be called with the window locked. When the lock fails there is no window left to
    // close.
    if (fConfigWin != NULL && fConfigWin->Lock())
        fConfigWin->Quit();
    fConfigWin = NULL;

    WriteHistroryToConfig();
    // The selection comes back at the next start.
    fSettings->SetRect("selectrect", fSelection, true);
    // In full screen the frame's corner is not the place the user chose. _FullScreen stored that
    // one on the way in, and it must not be overwritten here.
    if (fFullScreen == 0)
        fSettings->SetPoint("winpos", Frame().LeftTop(), true);
    _KeepSize();
    fSettings->Write();

    // The watcher never waits for this window, so it ends promptly: its
    // fetch is killed and its wait ended.
    fWatcher->Stop();
    delete fWatcher;
    fWatcher = NULL;

    // Lets go of this window's hold on the last pictures once the watcher that delivered them is
    // gone.
    fDeltaBitmap = NULL;
    fCurrentBitmap = NULL;
    // Only one layout is attached; the other one's views are ours to free.
    BView* detached = fFullScreen ? fNormalGui->GetView() : fFullScreenGui->GetView();
    delete detached;
    // Must stay the last step: QVApp::QuitRequested may be waiting for this call, and once it
    // returns the application goes on to delete the settings store. Nothing after this line may
    // touch fSettings.
    if (QVApp* app = dynamic_cast<QVApp*>(be_app))
        app->WindowDestroyed();
}

// Closing the window ends the program. The window goes away by itself on true while the
// application handles its own quit request, in either order: QVApp::QuitRequested quits a window
// that is still there and otherwise waits for WindowDestroyed.
bool QVWin::QuitRequested()
{
    be_app->PostMessage(B_QUIT_REQUESTED);
    return true;
}

// A saved place may lie on a screen that has since shrunk or gone. Contains asks for the whole
// frame, so a window that is only partly on the main screen is moved as well.
void QVWin::Show()
{
    BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
    if (!screen.Contains(Frame()))
        MoveTo(10, 40);
    lyt::Window::Show();
}

// --- status and history --------------------------------------------------------

void QVWin::SetStatusMessage(const char* text)
{
    // Gives up after 0.1 seconds and drops the text, so that a caller in another thread is not
    // held up by a busy window. The window's own thread may call it too, as its lock nests.
    if (LockWithTimeout(100000) != B_OK)
        return;
    fStatusView->SetText(text);
    Flush();
    Unlock();
}

// The item's message keeps the whole URL; its label leaves the password out.
static const char* HistoryUrl(BMenuItem* item)
{
    // The pointer returned lies inside the item's message or label: it is good only as long as the
    // item is.
    const char* url = NULL;
    if (item->Message() == NULL || item->Message()->FindString("url", &url) != B_OK)
        url = item->Label();
    return url;
}

// Keeps each URL once, compared whole and with case. With atTop a known URL moves to the front: A,
// B, C becomes C, A, B when C is used again. Without it a known URL stays where it is and a new
// one goes to the end, which keeps the saved order when the history is read back.
void QVWin::AddHistoryItem(const char* url, bool atTop)
{
    int32 n = fHistoryMenu->CountItems();
    for (int32 i = 0; i < n; i++) {
        BMenuItem* item = fHistoryMenu->ItemAt(i);
        if (strcmp(HistoryUrl(item), url) == 0) {
            if (atTop && i != 0) {
                // RemoveItem hands the item back without deleting it, so the same item can go in
                // again at the top.
                fHistoryMenu->RemoveItem(item);
                fHistoryMenu->AddItem(item, 0);
            }
            return;
        }
    }
    BMessage* message = new BMessage('hurl');
    message->AddString("url", url);
    BMenuItem* item = new BMenuItem(URL::WithoutPassword(url).String(), message);
    fHistoryMenu->AddItem(item, atTop ? 0 : n);
}

// Stores the URLs in menu order, taken from the items' messages and not from their labels, so that
// an entry still works after a restart.
void QVWin::WriteHistroryToConfig()
{
    BMessage history('urls');
    for (int32 i = 0; i < fHistoryMenu->CountItems(); i++)
        history.AddString("url_history", HistoryUrl(fHistoryMenu->ItemAt(i)));
    fSettings->SetMessage("urlhistory", history, true);
}

// Reads entries until an index has none. A duplicate in the saved list is dropped by
// AddHistoryItem, and an empty list leaves the menu empty.
void QVWin::ReadHistroryFromConfig()
{
    BMessage history = fSettings->GetMessage("urlhistory");
    const char* url;
    for (int32 i = 0; history.FindString("url_history", i, &url) == B_OK; i++)
        AddHistoryItem(url, false);
}

BString QVWin::GetBaseName(const char* url)
{
    return alarm_actions::BaseName(url);
}

BString QVWin::GetExt(const char* url)
{
    return alarm_actions::Ext(url);
}

// --- layouts ----------------------------------------------------------------------

lyt::Object* QVWin::NormalGui()
{
    // The builders do more than return a layout: each also sets the view pointers (fHistoryMenu,
    // fUrlControl, fBitmapView, fStatusView and others) that the constructor and the message
    // handlers rely on.
    lyt::VSplit* root = new lyt::VSplit();
    root->AddObject(GuiMenu());
    lyt::Object* address = GuiAddress();
    address->SetInnerBottom(0);
    root->AddObject(address);
    root->AddObject(GuiMain());
    root->AddObject(GuiStatusBar());
    return root;
}

lyt::Object* QVWin::GuiMenu()
{
    lyt::BMenuBar* bar = new lyt::BMenuBar("", B_ITEMS_IN_ROW);
    bar->fUseInner = false;

    BMenu* file = new BMenu("File", B_ITEMS_IN_COLUMN);
    file->AddItem(new BMenuItem("Settings\xE2\x80\xA6", new BMessage('conf'), 'S'));
    file->AddItem(new BSeparatorItem());
    BMenuItem* about = new BMenuItem("About Quorvel\xE2\x80\xA6", new BMessage(B_ABOUT_REQUESTED));
    // Without a target of its own the item would send to this window; the about box belongs to the
    // application.
    about->SetTarget(be_app);
    file->AddItem(about);
    file->AddItem(new BSeparatorItem());
    file->AddItem(new BMenuItem("Quit", new BMessage(B_QUIT_REQUESTED), 'Q'));
    bar->AddItem(file);

    fHistoryMenu = new BMenu("History", B_ITEMS_IN_COLUMN);
    bar->AddItem(fHistoryMenu);

    BMenu* window = new BMenu("Window", B_ITEMS_IN_COLUMN);
    window->AddItem(new BMenuItem("Zoom", new BMessage('zoom'), 'Z'));
    window->AddItem(new BMenuItem("Fullscreen", new BMessage('fuls'), 'F'));
    bar->AddItem(window);
    return bar;
}

lyt::Object* QVWin::GuiAddress()
{
    lyt::HSplit* row = new lyt::HSplit();
    fUrlControl = new lyt::BTextControl(fSettings->GetString("url"), new BMessage('nurl'),
                                        B_WILL_DRAW | B_NAVIGABLE);
    row->AddObject(fUrlControl);
    row->AddObject(new lyt::BStringView("Refresh:", true, B_WILL_DRAW));

    BPopUpMenu* menu = new BPopUpMenu("crap", true, true, B_ITEMS_IN_COLUMN);
    for (const auto& r : kRefreshRows)
        menu->AddItem(new BMenuItem(r.label, new BMessage(r.code)));
    lyt::BMenuField* field = new lyt::BMenuField(menu, B_WILL_DRAW | B_NAVIGABLE);
    fRefreshField = field;
    // The field first shows the first row, then the label of the row that matches the saved time.
    // The default of 300000000 finds 'u5m ' and shows "5 minute". With no match the first row's
    // label stays.
    BMenuItem* label = menu->Superitem();
    if (label != NULL)
        label->SetLabel(menu->ItemAt(0)->Label());
    bigtime_t updatetime = fSettings->GetInt64("updatetime");
    int key;
    if (fUpdateTimeMap.CountRows() > 0 && fUpdateTimeMap.GetNearestEnum(updatetime, &key) == B_OK) {
        for (int32 i = 0; i < menu->CountItems(); i++) {
            BMenuItem* item = menu->ItemAt(i);
            if (item->Message() != NULL && item->Message()->what == (uint32)key && label != NULL)
                label->SetLabel(item->Label());
        }
    }
    row->AddObject(field);
    return row;
}

lyt::Object* QVWin::GuiMain()
{
    lyt::HSplit* main = new lyt::HSplit();

    lyt::Frame* imageFrame = new lyt::Frame(lyt::Frame::style(2));
    fBitmapView = new SelectionBitmapView(true);
    // A size to lay out before any frame has come: 320x240 here and half of it, 160x120, for the
    // difference picture. _NewBitmap fits the layout again when a frame has another size.
    fBitmapView->ForceWidth(fImageWidth);
    fBitmapView->ForceHeight(fImageHeight);
    imageFrame->AddObject(fBitmapView);
    main->AddObject(imageFrame);

    lyt::VSplit* right = new lyt::VSplit();
    lyt::Frame* deltaFrame = new lyt::Frame(lyt::Frame::style(2));
    fDeltaView = new SelectionBitmapView(false);
    fDeltaView->ForceWidth(fImageWidth / 2);
    fDeltaView->ForceHeight(fImageHeight / 2);
    deltaFrame->AddObject(fDeltaView);
    right->AddObject(deltaFrame);

    float refvalue = fSettings->GetFloat("refvalue");
    float scalevalue = fSettings->GetFloat("scalevalue");
    lyt::Frame* graphFrame = new lyt::Frame(lyt::Frame::style(2));
    lyt::HSplit* graphRow = new lyt::HSplit();
    graphRow->SetInner(0);
    // Both sliders count in 1/256. This one may stand at 0, but the scale's range starts at 1
    // because the scale is divided by, here and in MessageReceived.
    fRefSlider = new MiniSlider(new BMessage('dlts'), MiniSlider::look_t(1), 0, 255);
    graphRow->AddObject(fRefSlider);
    graphRow->AddObject(new lyt::VLine(lyt::VLine::style(1)));
    fLoadView = new LoadView();
    fLoadView->SetRefValue(refvalue);
    fLoadView->SetUpperValue(fSettings->GetFloat("alarm:upperlimit"));
    // The graph takes the reciprocal of the setting: a scalevalue of 0.5 is passed on as 2.
    fLoadView->SetScale(1 / scalevalue);
    graphRow->AddObject(fLoadView);
    graphRow->AddObject(new lyt::VLine(lyt::VLine::style(1)));
    fScaleSlider = new MiniSlider(new BMessage('scsl'), MiniSlider::look_t(0), 1, 255);
    graphRow->AddObject(fScaleSlider);
    graphFrame->AddObject(graphRow);
    right->AddObject(graphFrame);
    main->AddObject(right);

    // The threshold is kept as an absolute value but shown relative to the scale: 0.5 at scale 1.0
    // puts the slider at 128, and at scale 0.625 at 204.
    fRefSlider->SetValue((int32)(refvalue / scalevalue * 256));
    fScaleSlider->SetValue((int32)(scalevalue * 256));
    _ShowSliderValues();
    return main;
}

lyt::Object* QVWin::GuiStatusBar()
{
    lyt::Frame* frame = new lyt::Frame(lyt::Frame::style(1));
    frame->fUseInner = false;
    lyt::HSplit* row = new lyt::HSplit();
    fStatusRow = row;
    fStatusView = new lyt::BStringView("", false, B_WILL_DRAW);
    fStatusView->fUseInner = false;
    fStatusView->SetHighColor(tint_color(ui_color(B_PANEL_BACKGROUND_COLOR), 1.555));
    row->AddObject(fStatusView);
    fAlarmNote = new AlarmNoteView('alcl');
    row->AddObject(fAlarmNote);
    // Comes after both views are in the row, since it sets the weights of both. The note's message
    // 'alcl' comes back to MessageReceived, which clears the note and calls it again.
    _StatusRowShares();
    fProgressBar = new lyt::ProgressBar();
    fProgressBar->SetInner(kit::scaled(3));
    fProgressBar->ForceWidth(kit::scaled(64));
    row->AddObject(fProgressBar);
    frame->AddObject(row);
    return frame;
}

lyt::Object* QVWin::FullScreenGui()
{
    // The view is itself the whole layout: _FullScreen attaches and removes it as one object, and
    // the destructor frees it through the same pointer.
    fFullScreenView = new SelectionBitmapView(true);
    return fFullScreenView;
}

// --- message handling -------------------------------------------------------------

void QVWin::MessageReceived(BMessage* message)
{
    // Input from the controls, the menus and the settings dialog, and the worker's reports, all
    // arrive here in the window's thread, so the handlers below need no lock for the views or for
    // fSelection.
    switch (message->what) {
    case 'nurl':
    case 'hurl':
    case B_SIMPLE_DATA:
        _NewUrl(message);
        break;
    case 'u0s ':
    case 'u05s':
    case 'u1s ':
    case 'u5s ':
    case 'u10s':
    case 'u15s':
    case 'u30s':
    case 'u1m ':
    case 'u5m ':
    case 'u10m':
    case 'u15m': {
        bigtime_t value;
        if (fUpdateTimeMap.GetVal(message->what, &value) != B_OK)
            break;
        // The new time goes into the settings first: Refresh is passed no value.
        fSettings->SetInt64("updatetime", value, true);
        fWatcher->Refresh();
        break;
    }
    case 'dlts': {
        int32 value;
        if (message->FindInt32("be:value", &value) != B_OK)
            break;
        // 0.00390625 is 1/256, the reverse of the conversion in GuiMain. At scale 0.5 a slider
        // value of 64 gives a threshold of 0.125.
        float refvalue = fSettings->GetFloat("scalevalue") * (float)(value * 0.00390625);
        fSettings->SetFloat("refvalue", refvalue, true);
        fLoadView->SetRefValue(refvalue);
        break;
    }
    case 'scsl': {
        int32 value;
        if (message->FindInt32("be:value", &value) != B_OK)
            break;
        float scalevalue = (float)(value * 0.00390625);
        float refvalue = fSettings->GetFloat("refvalue");
        fSettings->SetFloat("scalevalue", scalevalue, true);
        fLoadView->SetScale(1 / scalevalue);
        // A new scale leaves the threshold alone and moves its slider instead: 0.25 stands at 64
        // with scale 1.0 and at 128 with scale 0.5. Without this the slider and the line in the
        // graph would disagree.
        fRefSlider->SetValue((int32)(refvalue / scalevalue * 256));
        break;
    }
    case 'zoom':
        _Zoom();
        break;
    case 'fuls':
        _FullScreen();
        break;
    case 'conf':
        // The dialog is made at the first request and then kept: later requests bring the same
        // window back, whether it was minimized, hidden or just behind others. It needs the lock
        // because it runs in a thread of its own.
        if (fConfigWin == NULL) {
            fConfigWin = new ConfigWin(new BMessenger(this), new BMessage('cnfc'));
        } else if (fConfigWin->Lock()) {
            if (fConfigWin->IsMinimized())
                fConfigWin->Minimize(false);
            if (fConfigWin->IsHidden())
                fConfigWin->Show();
            if (!fConfigWin->IsActive())
                fConfigWin->Activate(true);
            fConfigWin->Unlock();
        }
        break;
    case 'cnfc':
        // New proxy settings take effect at the next fetch: the watcher
        // drops the connection and builds a new client when they differ.
        fWatcher->SetRequest(_Request(), false);
        break;
    case 'dlpr':
        _DownloadProgress(message);
        break;
    case 'stat':
        _Status(message);
        break;
    case 'prog':
        _Progress(message);
        break;
    case 'newb':
        _NewBitmap();
        break;
    case 'alnt': {
        // An alarm action's failure, said once; "" when it works again.
        int32 kind;
        const char* text;
        if (message->FindInt32("kind", &kind) == B_OK && message->FindString("text", &text) == B_OK)
            fAlarmNote->SetProblem(kind, text);
        // The text may have come or gone just now, and with it the note's share of the row.
        _StatusRowShares();
        break;
    }
    case 'alcl':
        fAlarmNote->Clear();
        _StatusRowShares();
        break;
    case 'cnfa':
        // The dialog's alarm settings: the upper limit's line.
        fLoadView->SetUpperValue(fSettings->GetFloat("alarm:upperlimit"));
        break;
    default:
        lyt::Window::MessageReceived(message);
        break;
    }
}

// Takes a URL from the address field, from the history or from something dropped on the window.
// Only a drop is checked for its scheme, and a refused one changes neither the settings nor the
// field nor the watcher. An accepted one is stored, shown in the field and requested. It enters
// the history later, when a frame report names it as new.
void QVWin::_NewUrl(BMessage* message)
{
    BString url;
    if (message->what == 'nurl') {
        url = fUrlControl->Text();
    } else if (message->what == 'hurl') {
        if (message->FindString("url", &url) != B_OK)
            return;
    } else if (message->FindString("be:url", &url) != B_OK) {
        // A drop without a link is not for this method; the base class gets it unchanged.
        lyt::Window::MessageReceived(message);
        return;
    } else if (url.ICompare("http://", 7) != 0 && url.ICompare("https://", 8) != 0) {
        // A dropped file or text is no camera: the URL stays what it was.
        SetStatusMessage("Only http and https links can be watched");
        // The log line gets at most 120 bytes, with control characters replaced, so that a dropped
        // text cannot flood the terminal or send it escape sequences.
        std::string shown(url.String(), std::min<int32>(url.Length(), 120));
        for (char& c : shown)
            if ((uint8)c < 0x20 || (uint8)c == 0x7f)
                c = '?';
        fprintf(stderr, "QVWin::_NewUrl: dropped \"%s\" is not an http or https link\n",
                shown.c_str());
        return;
    }
    // Must come before SetRequest, because _Request reads the URL back from the settings.
    fSettings->SetString("url", url.String(), true);
    if (message->what != 'nurl')
        fUrlControl->SetText(url.String());
    fWatcher->SetRequest(_Request(), true);
}

// Builds the request from the settings alone, so callers store a change before they call it. The
// proxy's host and port are filled in only while the proxy is on, and the port is clamped because
// the settings file can be edited by hand.
FetchRequest QVWin::_Request() const
{
    FetchRequest request;
    request.url = fSettings->GetString("url");
    request.proxy = fSettings->GetBool("proxy:enable");
    if (request.proxy) {
        request.proxyHost = fSettings->GetString("proxy:host");
        request.proxyPort = ClampPort(fSettings->GetInt32("proxy:port"));
    }
    return request;
}

void QVWin::DispatchMessage(BMessage* message, BHandler* handler)
{
    // F11 switches full screen and Escape leaves it, wherever the focus is.
    if (message->what == B_KEY_DOWN) {
        const char* bytes = NULL;
        int32 key = 0;
        message->FindString("bytes", &bytes);
        message->FindInt32("key", &key);
        // All function keys share the same first byte, so the key code has to tell F11 from the
        // rest. The pointer stays NULL when the message has no bytes.
        bool f11 = bytes != NULL && bytes[0] == B_FUNCTION_KEY && key == B_F11_KEY;
        bool escape = bytes != NULL && bytes[0] == B_ESCAPE && bytes[1] == '\0';
        // A key used here goes no further. Escape in the normal layout is passed on, since a
        // focused view may want it.
        if (f11 || (escape && fFullScreen != 0)) {
            _FullScreen();
            return;
        }
    }
    // The views handle the mouse first; only then does _SelectionChanged see the new rectangle.
    // Called the other way round it would lag one event behind.
    lyt::Window::DispatchMessage(message, handler);
    // A drag over either layout's view makes the selection that counts.
    switch (message->what) {
    case B_MOUSE_DOWN:
    case B_MOUSE_MOVED:
    case B_MOUSE_UP:
        _SelectionChanged();
        break;
    default:
        break;
    }
}

void QVWin::_SelectionChanged()
{
    SelectionBitmapView* shown = fFullScreen ? fFullScreenView : fBitmapView;
    BRect selection = shown->GetSelectionRect();
    // Reached on every mouse move over the window, so an unchanged selection must cost nothing: no
    // message to the watcher and no write to the settings.
    if (selection == fSelection)
        return;
    fSelection = selection;
    // The frame's size goes along because the rectangle is in that frame's pixels and means
    // nothing without it.
    fWatcher->SetSelection(FrameSelection{fSelection, fImageWidth, fImageHeight});
    // Kept as it changes, so a crash loses no selection.
    fSettings->SetRect("selectrect", fSelection, true);
}

// Switches between the whole picture and the selection with a short animation. The view's own
// fZoomRect tells which state it is in: valid means zoomed in. The loop runs in the window's
// thread, which handles no other message for its 11 pauses of 20 ms, about 0.22 seconds.
void QVWin::_Zoom()
{
    SelectionBitmapView* view = fFullScreen == 1 ? fFullScreenView : fBitmapView;
    vesk::AutoPtr<BBitmap> bitmap = view->GetBitmap();
    // Before the first frame there is nothing to zoom into.
    if (!bitmap)
        return;
    bool zoomed = view->fZoomRect.IsValid();
    BRect start, end;
    if (zoomed) {
        start = view->GetSelectionRect();
        end = bitmap->Bounds();
    } else {
        BRect sel = view->GetSelectionRect();
        // No selection, nothing to zoom to. This is checked only on the way in; the way out ends
        // at the picture's bounds.
        if (sel.left > sel.right || sel.top > sel.bottom)
            return;
        start = bitmap->Bounds();
        end = sel;
    }
    BRect r = start;
    for (int i = 0; i < 11; i++) {
        // Each step covers 40% of what is left, so the motion starts fast and slows down: an edge
        // going from 0 to 100 passes 40, 64 and 78.4. After 11 steps about 0.4% remains, which the
        // call after the loop closes.
        r.left += (end.left - r.left) / 2.5f;
        r.top += (end.top - r.top) / 2.5f;
        r.right += (end.right - r.right) / 2.5f;
        r.bottom += (end.bottom - r.bottom) / 2.5f;
        view->SetZoomRect(r);
        // On the kit's clock, which a test can step through the animation.
        snooze_until(system_time() + 20000);
    }
    view->SetZoomRect(end);
    // The whole picture is marked by an invalid rectangle. Left at the picture's bounds, it would
    // count as zoomed in at the next call.
    if (zoomed)
        view->SetZoomRect(BRect(0, 0, -1, -1));
}

// Swaps the two layouts in the one window. Selection and zoom live in the views, so they are
// copied to the incoming view each time; the pictures need no copy because _NewBitmap sets them in
// both. Updates are off during the swap to hide the steps in between, and every path must reach
// EnableUpdates.
void QVWin::_FullScreen()
{
    DisableUpdates();
    if (fFullScreen == 0) {
        // Saved before the frame changes: the way back and the destructor both rely on this place.
        fSettings->SetPoint("winpos", Frame().LeftTop(), true);
        fFullScreenView->SetSelectionRect(fSelection);
        fFullScreenView->SetZoomRect(fBitmapView->fZoomRect);
        RemoveObject(fNormalGui);
        AddObject(fFullScreenGui);
        // The window manager's full screen (no frame, above the panels);
        // the new size comes as FrameResized and lays the picture out.
        SetFullScreen(true);
        fFullScreen = 1;
    } else {
        SetFullScreen(false);
        MoveTo(fSettings->GetPoint("winpos"));
        fBitmapView->SetSelectionRect(fSelection);
        fBitmapView->SetZoomRect(fFullScreenView->fZoomRect);
        RemoveObject(fFullScreenGui);
        // The normal layout has to be attached before the window is resized below, so that the
        // size is applied to the layout it belongs to.
        AddObject(fNormalGui);
        fFullScreen = 0;
        // Back to the size it had, or the natural one of a frame that
        // arrived meanwhile.
        if (fUserSized)
            _ResizeContent(fNormalSize);
        else
            _FitLayoutToFrame(fImageWidth, fImageHeight);
    }
    Sync();
    EnableUpdates();
}

void QVWin::_DownloadProgress(BMessage* message)
{
    // A report that arrives after the worker has set its own status text
    // (the download ended) would overwrite that text.
    if (!fDownloading)
        return;
    // -1 stands for a value the message lacks. 5000 of 20000 shows "5000/20000" with the bar at
    // 0.25, 5000 without a length shows "5000" and leaves the bar alone, and no position at all
    // shows "got data".
    int32 length, position;
    if (message->FindInt32("length", &length) != B_OK)
        length = -1;
    if (message->FindInt32("position", &position) != B_OK)
        position = -1;
    char text[64];
    if (length >= 0 && position >= 0) {
        snprintf(text, sizeof(text), "%ld/%ld", (long)position, (long)length);
        // A length of 0 has no fraction to show; the text says enough.
        if (length > 0)
            fProgressBar->SetProgress((float)position / (float)length);
    } else if (position >= 0) {
        snprintf(text, sizeof(text), "%ld", (long)position);
    } else {
        snprintf(text, sizeof(text), "got data");
    }
    // Only the text is skipped when a newer one waits; the bar has already moved.
    if (!_TextWaiting(true))
        fStatusView->SetText(text);
    Flush();
}

// Tells whether a later message will replace the status text anyway. It only looks through the
// queue and removes nothing; the message being handled has already left it. Progress reports count
// only while downloading: after the end _DownloadProgress ignores them, and a final text held back
// for one would never be shown.
bool QVWin::_TextWaiting(bool downloading)
{
    // At "no delay" a frame's texts ("Ok", "Fetching bitmap...", the
    // download's progress) often wait together while the window draws the
    // last frame; each drawn would be covered by the next at once.
    BMessageQueue* queue = MessageQueue();
    // Without the lock the answer is no, which costs at most one needless drawing.
    if (!queue->Lock())
        return false;
    bool waiting = false;
    for (int32 i = 0; BMessage* m = queue->FindMessage(i); i++) {
        if (m->what == 'stat' || (downloading && m->what == 'dlpr')) {
            waiting = true;
            break;
        }
    }
    queue->Unlock();
    return waiting;
}

void QVWin::_Status(BMessage* message)
{
    // Comes before any early return, so that the watcher hears of every status message handled,
    // even one without a text.
    fWatcher->Delivered();
    const char* text;
    if (message->FindString("text", &text) != B_OK)
        return;
    bool fetching = false;
    message->FindBool("fetching", &fetching);
    // Only the start of a download resets the bar; later reports of the same download must not
    // throw it back to zero. fWaitColour is set along with the colour, or _Progress would misjudge
    // which one is showing.
    if (fetching && !fDownloading) {
        fProgressBar->SetProgress(0.0);
        fProgressBar->SetProgressColor(kFetchColour);
        fWaitColour = false;
    }
    // Set even when the text is skipped: _DownloadProgress and the next call depend on it.
    fDownloading = fetching;
    if (!_TextWaiting(fetching))
        fStatusView->SetText(text);
    Flush();
}

void QVWin::_Progress(BMessage* message)
{
    fWatcher->Delivered();
    float value;
    if (message->FindFloat("value", &value) != B_OK)
        return;
    bool wait = false;
    message->FindBool("wait", &wait);
    // The colour is set only when the bar changes between waiting and fetching, not at each step.
    if (wait != fWaitColour) {
        fProgressBar->SetProgressColor(wait ? kWaitColour : kFetchColour);
        fWaitColour = wait;
    }
    fProgressBar->SetProgress(value);
    Flush();
}

void QVWin::_StatusRowShares()
{
    // The status text carries a failure's reason after it: it has the whole
    // row while the alarm note is empty, and shares it 3:2 while it is not.
    bool note = fAlarmNote->Text()[0] != 0;
    // Called after every change of the note, but a new layout is needed only when it goes from
    // empty to filled or back.
    if (note == fStatusRowNoted)
        return;
    fStatusRowNoted = note;
    fStatusRow->SetWeight(fStatusView, note ? 3 : 1);
    fStatusRow->SetWeight(fAlarmNote, note ? 2 : 0);
    ReLayout();
}

void QVWin::_AlarmRaised()
{
    // Stays until the next alarm or a click, whatever the status says.
    fAlarmCount++;
    // A new alarm replaces the time shown for the one before.
    fAlarmNote->SetAlarm(time(NULL));
    _StatusRowShares();
    if (!IsActive())
        RequestAttention();
}

// Takes everything the watcher has gathered, so one call can serve several frames and a later
// 'newb' may find nothing left. Each report is handled for its history entry, graph value and
// alarm, but only the last one's pictures are shown: a slow window skips pictures, never alarms.
void QVWin::_NewBitmap()
{
    std::vector<FrameReport> reports;
    fWatcher->TakeReports(&reports);
    if (reports.empty())
        return;
    for (const FrameReport& r : reports) {
        if (r.newUrl.Length() > 0)
            AddHistoryItem(r.newUrl.String(), true);
        if (r.result.compared) {
            // An alarm's mark comes before the whole-scene one. A frame that was not compared adds
            // no point to the graph.
            uint8 mark = r.result.alarm ? LoadView::kAlarmMark
                         : r.result.decision == AlarmDecision::kWholeScene
                             ? LoadView::kWholeSceneMark
                             : LoadView::kNoMark;
            fLoadView->AddValue(r.result.value, mark);
        }
        if (r.result.alarm)
            _AlarmRaised();
    }
    // Only the newest picture is shown; older ones kept only their values.
    const FrameReport& newest = reports.back();
    // Either picture may be missing. The views are then given the empty pointer, and the image
    // size stays that of the last frame.
    fCurrentBitmap = newest.frame;
    fDeltaBitmap = newest.result.delta;
    if (fCurrentBitmap) {
        int32 width = fCurrentBitmap->PixelWidth();
        int32 height = fCurrentBitmap->PixelHeight();
        if (width != fImageWidth || height != fImageHeight) {
            fImageWidth = width;
            fImageHeight = height;
            // The zoom rectangle was in the old frame's pixels, so both views go back to the whole
            // picture before the layout is fitted to the new size.
            fBitmapView->SetZoomRect(BRect(0, 0, -1, -1));
            fFullScreenView->SetZoomRect(BRect(0, 0, -1, -1));
            _FitLayoutToFrame(width, height);
        }
    }
    // The detached view gets the frame too, so a switch of layout shows the current picture at
    // once.
    fBitmapView->SetBitmap(fCurrentBitmap);
    fFullScreenView->SetBitmap(fCurrentBitmap);
    fDeltaView->SetBitmap(fDeltaBitmap);
    // A new frame's size may have clipped the selection: what the view now
    // holds is what counts, in the new frame's pixels.
    SelectionBitmapView* shown = fFullScreen ? fFullScreenView : fBitmapView;
    fSelection = shown->GetSelectionRect();
    // Sent after every batch, changed or not, because the frame size that goes with the selection
    // may be new. The settings are not written here; the destructor stores whatever fSelection
    // holds at the end.
    fWatcher->SetSelection(FrameSelection{fSelection, fImageWidth, fImageHeight});
    Flush();
}
