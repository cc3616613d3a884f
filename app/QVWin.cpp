#include "QVWin.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include <AppDefs.h>
#include <Application.h>
#include <BitmapStream.h>
#include <Beep.h>
#include <DataIO.h>
#include <Menu.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <Messenger.h>
#include <PopUpMenu.h>
#include <Screen.h>
#include <TranslatorRoster.h>

#include "AlarmActions.h"
#include "ConfigWin.h"
#include "DeltaCompare.h"
#include "HTTPFetch.h"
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
#include "SelectionBitmapView.h"
#include "URL.h"

namespace {

// A public web camera's JPEG snapshot over plain HTTP.
const char* kDefaultUrl = "http://webcam.st-malo.com/axis-cgi/jpg/image.cgi";

const struct {
    uint32 code;
    bigtime_t value;
    const char* label;
} kRefreshRows[] = {
    {'u0s ', 0, "no delay"},
    {'u05s', 500000, "1/2 second"},
    {'u1s ', 1000000, "1 second"},
    {'u5s ', 5000000, "5 seconds"},
    {'u10s', 10000000, "10 seconds"},
    {'u15s', 15000000, "15 seconds"},
    {'u30s', 30000000, "30 seconds"},
    {'u1m ', 60000000, "1 minute"},
    {'u5m ', 300000000, "5 minute"},
    {'u10m', 600000000, "10 minute"},
    {'u15m', 900000000, "15 minute"},
};

inline vesk::Settings* S() { return QVApp::fSettings; }

// A frame's size in pixels, as the comparison and the views count it.
inline int32 PixelWidth(const BRect& b) { return (int32)std::ceil(b.right - b.left) + 1; }
inline int32 PixelHeight(const BRect& b) { return (int32)std::ceil(b.bottom - b.top) + 1; }

} // namespace

// --- construction and destruction ----------------------------------------------

QVWin::QVWin(const char* title)
    : lyt::Window(BRect(10, 40, 59, 89), title, B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL,
                  B_NOT_ZOOMABLE | B_ASYNCHRONOUS_CONTROLS, B_CURRENT_WORKSPACE),
      fStopWorker(false), fWorkerThread(-1), fRefreshSem(-1), fFetch(NULL), fUrlChanged(false),
      fImageWidth(320), fImageHeight(240), fConfigWin(NULL), fFullScreen(0), fNormalGui(NULL),
      fHistoryMenu(NULL), fBitmapView(NULL), fDeltaView(NULL), fLoadView(NULL),
      fRefSlider(NULL), fScaleSlider(NULL), fUrlControl(NULL), fStatusView(NULL),
      fProgressBar(NULL), fFullScreenGui(NULL), fFullScreenView(NULL), fRefreshField(NULL)
{
    for (const auto& row : kRefreshRows)
        fUpdateTimeMap.Add(row.code, row.value);
    FillFireLevel(fFireLevel);

    vesk::Settings* s = S();
    s->SetDefaultPoint("winpos", BPoint(10, 40));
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

    fImageWidth = 320;
    fImageHeight = 240;
    fUrlChanged = false;
    fFullScreen = 0;

    fNormalGui = NormalGui();
    fFullScreenGui = FullScreenGui();
    AddObject(fNormalGui);

    ReadHistroryFromConfig();
    fBitmapView->SetSelectionRect(s->GetRect("selectrect"));
    SetStatusMessage("Init...");
    MoveTo(s->GetPoint("winpos"));
    Show();

    fStopWorker = false;
    fRefreshSem = create_sem(0, "Fetcher timeout");
    fWorkerThread = spawn_thread(_ImageFetcherThread, "Bitmap fetcher", B_NORMAL_PRIORITY, this);
    resume_thread(fWorkerThread);
}

QVWin::~QVWin()
{
    if (fConfigWin != NULL && fConfigWin->Lock())
        fConfigWin->Quit();
    fConfigWin = NULL;

    WriteHistroryToConfig();
    // The selection comes back at the next start.
    SelectionBitmapView* shown = fFullScreen ? fFullScreenView : fBitmapView;
    S()->SetRect("selectrect", shown->GetSelectionRect(), true);
    if (fFullScreen == 0)
        S()->SetPoint("winpos", Frame().LeftTop(), true);
    S()->Write();

    if (fFetch != NULL)
        fFetch->KillConnection();
    printf("Requesting thread quit...\n");
    fflush(stdout);
    fStopWorker = true;
    delete_sem(fRefreshSem);
    // The worker cannot take the window's lock any more (the window is
    // quitting) and its semaphore is gone; a fetch it was in, or starts
    // before it sees fStopWorker, is cut short here until it has ended.
    // fFetch is stable: the worker replaces it only with the window locked.
    while (fWorkerRunning) {
        if (fFetch != NULL)
            fFetch->KillConnection();
        snooze(5000);
    }
    status_t ignored;
    wait_for_thread(fWorkerThread, &ignored);
    printf("Requesting thread quit...ok\n");
    fflush(stdout);

    fDeltaBitmap = NULL;
    fCurrentBitmap = NULL;
    fRefBitmap = NULL;
    delete fFetch;
    fFetch = NULL;
    // Only one layout is attached; the other one's views are ours to free.
    BView* detached = fFullScreen ? fNormalGui->GetView() : fFullScreenGui->GetView();
    delete detached;
    if (QVApp* app = dynamic_cast<QVApp*>(be_app))
        app->WindowDestroyed();
}

bool QVWin::QuitRequested()
{
    be_app->PostMessage(B_QUIT_REQUESTED);
    return true;
}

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
    if (LockWithTimeout(100000) != B_OK)
        return;
    fStatusView->SetText(text);
    Flush();
    Unlock();
}

void QVWin::AddHistoryItem(const char* url, bool atTop)
{
    int32 n = fHistoryMenu->CountItems();
    for (int32 i = 0; i < n; i++) {
        BMenuItem* item = fHistoryMenu->ItemAt(i);
        if (strcmp(item->Label(), url) == 0) {
            if (atTop && i != 0) {
                fHistoryMenu->RemoveItem(item);
                fHistoryMenu->AddItem(item, 0);
            }
            return;
        }
    }
    BMessage* message = new BMessage('hurl');
    message->AddString("url", url);
    BMenuItem* item = new BMenuItem(url, message);
    fHistoryMenu->AddItem(item, atTop ? 0 : n);
}

void QVWin::WriteHistroryToConfig()
{
    BMessage history('urls');
    for (int32 i = 0; i < fHistoryMenu->CountItems(); i++)
        history.AddString("url_history", fHistoryMenu->ItemAt(i)->Label());
    S()->SetMessage("urlhistory", history, true);
}

void QVWin::ReadHistroryFromConfig()
{
    BMessage history = S()->GetMessage("urlhistory");
    const char* url;
    for (int32 i = 0; history.FindString("url_history", i, &url) == B_OK; i++)
        AddHistoryItem(url, false);
}

BString QVWin::GetBaseName(const char* url) { return alarm_actions::BaseName(url); }

BString QVWin::GetExt(const char* url) { return alarm_actions::Ext(url); }

// --- layouts ----------------------------------------------------------------------

lyt::Object* QVWin::NormalGui()
{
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
    fUrlControl = new lyt::BTextControl(S()->GetString("url"), new BMessage('nurl'),
                                        B_WILL_DRAW | B_NAVIGABLE);
    row->AddObject(fUrlControl);
    row->AddObject(new lyt::BStringView("Refresh:", true, B_WILL_DRAW));

    BPopUpMenu* menu = new BPopUpMenu("crap", true, true, B_ITEMS_IN_COLUMN);
    for (const auto& r : kRefreshRows)
        menu->AddItem(new BMenuItem(r.label, new BMessage(r.code)));
    lyt::BMenuField* field = new lyt::BMenuField(menu, B_WILL_DRAW | B_NAVIGABLE);
    fRefreshField = field;
    BMenuItem* label = menu->Superitem();
    if (label != NULL)
        label->SetLabel(menu->ItemAt(0)->Label());
    bigtime_t updatetime = S()->GetInt64("updatetime");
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

    float refvalue = S()->GetFloat("refvalue");
    float scalevalue = S()->GetFloat("scalevalue");
    lyt::Frame* graphFrame = new lyt::Frame(lyt::Frame::style(2));
    lyt::HSplit* graphRow = new lyt::HSplit();
    graphRow->SetInner(0);
    fRefSlider = new MiniSlider(new BMessage('dlts'), MiniSlider::look_t(1), 0, 255);
    graphRow->AddObject(fRefSlider);
    graphRow->AddObject(new lyt::VLine(lyt::VLine::style(1)));
    fLoadView = new LoadView();
    fLoadView->SetRefValue(refvalue);
    fLoadView->SetScale(1 / scalevalue);
    graphRow->AddObject(fLoadView);
    graphRow->AddObject(new lyt::VLine(lyt::VLine::style(1)));
    fScaleSlider = new MiniSlider(new BMessage('scsl'), MiniSlider::look_t(0), 1, 255);
    graphRow->AddObject(fScaleSlider);
    graphFrame->AddObject(graphRow);
    right->AddObject(graphFrame);
    main->AddObject(right);

    fRefSlider->SetValue((int32)(refvalue / scalevalue * 256));
    fScaleSlider->SetValue((int32)(scalevalue * 256));
    return main;
}

lyt::Object* QVWin::GuiStatusBar()
{
    lyt::Frame* frame = new lyt::Frame(lyt::Frame::style(1));
    frame->fUseInner = false;
    lyt::HSplit* row = new lyt::HSplit();
    fStatusView = new lyt::BStringView("", false, B_WILL_DRAW);
    fStatusView->fUseInner = false;
    fStatusView->SetHighColor(tint_color(ui_color(B_PANEL_BACKGROUND_COLOR), 1.555));
    row->AddObject(fStatusView);
    row->AddObject(new lyt::Space());
    fProgressBar = new lyt::ProgressBar();
    fProgressBar->SetInner(3);
    fProgressBar->ForceWidth(64);
    row->AddObject(fProgressBar);
    frame->AddObject(row);
    return frame;
}

lyt::Object* QVWin::FullScreenGui()
{
    fFullScreenView = new SelectionBitmapView(true);
    return fFullScreenView;
}

// --- message handling -------------------------------------------------------------

void QVWin::MessageReceived(BMessage* message)
{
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
        S()->SetInt64("updatetime", value, true);
        if (fFetch != NULL)
            fFetch->KillConnection();
        release_sem(fRefreshSem);
        break;
    }
    case 'dlts': {
        int32 value;
        if (message->FindInt32("be:value", &value) != B_OK)
            break;
        float refvalue = S()->GetFloat("scalevalue") * (float)(value * 0.00390625);
        S()->SetFloat("refvalue", refvalue, true);
        fLoadView->SetRefValue(refvalue);
        break;
    }
    case 'scsl': {
        int32 value;
        if (message->FindInt32("be:value", &value) != B_OK)
            break;
        float scalevalue = (float)(value * 0.00390625);
        float refvalue = S()->GetFloat("refvalue");
        S()->SetFloat("scalevalue", scalevalue, true);
        fLoadView->SetScale(1 / scalevalue);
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
        // New proxy settings take effect at the next fetch: drop the
        // connection and make the worker build a new client.
        if (fFetch != NULL)
            fFetch->KillConnection();
        fUrlChanged = true;
        release_sem(fRefreshSem);
        break;
    case 'dlpr':
        _DownloadProgress(message);
        break;
    case 'newb':
        _NewBitmap();
        break;
    default:
        lyt::Window::MessageReceived(message);
        break;
    }
}

void QVWin::_NewUrl(BMessage* message)
{
    BString url;
    if (message->what == 'nurl') {
        url = fUrlControl->Text();
    } else if (message->what == 'hurl') {
        if (message->FindString("url", &url) != B_OK)
            return;
    } else if (message->FindString("be:url", &url) != B_OK) {
        lyt::Window::MessageReceived(message);
        return;
    }
    S()->SetString("url", url.String(), true);
    if (fFetch != NULL)
        fFetch->KillConnection();
    if (message->what != 'nurl')
        fUrlControl->SetText(url.String());
    fUrlChanged = true;
    release_sem(fRefreshSem);
}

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
        if (sel.left > sel.right || sel.top > sel.bottom)
            return;
        start = bitmap->Bounds();
        end = sel;
    }
    BRect r = start;
    for (int i = 0; i < 11; i++) {
        r.left += (end.left - r.left) / 2.5f;
        r.top += (end.top - r.top) / 2.5f;
        r.right += (end.right - r.right) / 2.5f;
        r.bottom += (end.bottom - r.bottom) / 2.5f;
        view->SetZoomRect(r);
        snooze(20000);
    }
    view->SetZoomRect(end);
    if (zoomed)
        view->SetZoomRect(BRect(0, 0, -1, -1));
}

void QVWin::_FullScreen()
{
    DisableUpdates();
    if (fFullScreen == 0) {
        S()->SetPoint("winpos", Frame().LeftTop(), true);
        fFullScreenView->SetSelectionRect(fBitmapView->GetSelectionRect());
        fFullScreenView->SetZoomRect(fBitmapView->fZoomRect);
        RemoveObject(fNormalGui);
        AddObject(fFullScreenGui);
        BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
        MoveTo(0, 0);
        ResizeTo(screen.right - screen.left, screen.bottom - screen.top);
        fFullScreen = 1;
    } else {
        MoveTo(S()->GetPoint("winpos"));
        fBitmapView->SetSelectionRect(fFullScreenView->GetSelectionRect());
        fBitmapView->SetZoomRect(fFullScreenView->fZoomRect);
        RemoveObject(fFullScreenGui);
        AddObject(fNormalGui);
        fFullScreen = 0;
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
    if (LockWithTimeout(100000) == B_OK) {
        fStatusView->SetText(text);
        Flush();
        Unlock();
    }
}

void QVWin::_NewBitmap()
{
    if (fCurrentBitmap) {
        BRect b = fCurrentBitmap->Bounds();
        int32 width = PixelWidth(b);
        int32 height = PixelHeight(b);
        if (width != fImageWidth || height != fImageHeight) {
            fImageWidth = width;
            fImageHeight = height;
            fBitmapView->ForceWidth(width);
            fBitmapView->ForceHeight(height);
            fBitmapView->SetZoomRect(BRect(0, 0, -1, -1));
            fFullScreenView->SetZoomRect(BRect(0, 0, -1, -1));
            fDeltaView->ForceWidth(width / 2);
            fDeltaView->ForceHeight(height / 2);
            ReLayout();
        }
    }
    fBitmapView->SetBitmap(fCurrentBitmap);
    fFullScreenView->SetBitmap(fCurrentBitmap);
    fDeltaView->SetBitmap(fDeltaBitmap);
    Flush();
}

// --- the worker -----------------------------------------------------------------

int32 QVWin::_ImageFetcherThread(void* data)
{
    QVWin* window = (QVWin*)data;
    window->fWorkerRunning = true;
    window->ImageFetcherThread();
    window->fWorkerRunning = false;
    return 0;
}

bool QVWin::_WorkerLock()
{
    // Once the window has begun to quit, its lock fails: the worker ends.
    return !fStopWorker && Lock();
}

void QVWin::ImageFetcherThread()
{
    printf("Worker started\n");
    fflush(stdout);
    if (fStopWorker)
        return;
    vesk::Settings* s = S();
    do {
        bigtime_t start = system_time();
        bigtime_t deadline = start + s->GetInt64("updatetime");
        BString url = s->GetString("url");

        if (url.Length() == 0) {
            SetStatusMessage("Ok");
        } else {
            SetStatusMessage("Fetching bitmap...");
            char stamp[64];
            time_t now = time(NULL);
            struct tm local;
            localtime_r(&now, &local);
            strftime(stamp, sizeof(stamp), "%y%m%d-%H%M%S", &local);

            URL parts(url);
            if (parts.host.Length() == 0 || parts.path.Length() == 0) {
                SetStatusMessage("Invalid url...");
            } else {
                if (fFetch == NULL || fUrlChanged) {
                    if (!_WorkerLock())
                        return;
                    delete fFetch;
                    bool proxy = s->GetBool("proxy:enable");
                    bool secure = parts.protocol.ICompare("https") == 0;
                    fFetch = new HTTPFetch(parts.host.String(),
                                           parts.port ? parts.port : (secure ? 443 : 80),
                                           proxy ? s->GetString("proxy:host") : NULL,
                                           proxy ? s->GetInt32("proxy:port") : 0, secure);
                    fProgressBar->SetProgress(0.0);
                    fProgressBar->SetProgressColor(lyt::makergb(152, 152, 255, 255));
                    Flush();
                    Unlock();
                    fFetch->ProcessMessage(new BMessage('dlpr'), new BMessenger(this));
                }
                BMallocIO data;
                BString contentType;
                // A fetch started after the window began to close could wait
                // for a silent server; don't start one.
                fDownloading = true;
                int result = fStopWorker ? -1 : fFetch->Get(parts.path.String(), &data, &contentType);
                // With the lock held, so that no progress report is being
                // handled while the flag goes down.
                if (!_WorkerLock())
                    return;
                fDownloading = false;
                Unlock();
                if (result < 0) {
                    SetStatusMessage("Could not download file...");
                } else if (result == 304) {
                    SetStatusMessage("Not changed");
                } else {
                    BBitmapStream stream;
                    data.Seek(0, SEEK_SET);
                    BBitmap* frame = NULL;
                    if (BTranslatorRoster::Default()->Translate(&data, NULL, NULL, &stream,
                                                                 B_TRANSLATOR_BITMAP) != B_OK ||
                        stream.DetachBitmap(&frame) != B_OK || frame == NULL) {
                        SetStatusMessage("Count not decode image...");
                    } else {
                        if (fUrlChanged) {
                            if (!_WorkerLock()) {
                                delete frame;
                                return;
                            }
                            AddHistoryItem(url.String(), true);
                            Unlock();
                            fUrlChanged = false;
                        }
                        SetStatusMessage("Calculating delta...");
                        if (!_WorkerLock()) {
                            delete frame;
                            return;
                        }
                        if (!fRefBitmap)
                            fRefBitmap = fCurrentBitmap;
                        fCurrentBitmap = frame;
                        bool alarm = CalcDeltaBitmap();
                        PostMessage('newb');
                        Unlock();

                        if (alarm) {
                            SetStatusMessage("ALARM!");
                            if (!_WorkerLock())
                                return;
                            fRefBitmap = fCurrentBitmap;
                            Unlock();
                            _RunAlarmActions(url, stamp, data.Buffer(), data.BufferLength());
                        }
                        SetStatusMessage("Ok");
                    }
                }
            }
        }

        // The wait, with the count-down on the progress bar.
        if (!_WorkerLock())
            return;
        fProgressBar->SetProgressColor(lyt::makergb(255, 152, 152, 255));
        fProgressBar->SetProgress(1.0);
        Flush();
        Unlock();
        bigtime_t t0 = system_time();
        bigtime_t step = (deadline - t0) / 64;
        if (step < 25000)
            step = 25000;
        for (;;) {
            bigtime_t now = system_time();
            if (now > deadline)
                break;
            if (!_WorkerLock())
                return;
            fProgressBar->SetProgress(1 - (float)(now - t0) / (float)(deadline - t0));
            Flush();
            Unlock();
            bigtime_t until = now + step < deadline ? now + step : deadline;
            if (acquire_sem_etc(fRefreshSem, 1, B_ABSOLUTE_TIMEOUT, until) == B_OK)
                break;
        }
        if (!_WorkerLock())
            return;
        fProgressBar->SetProgress(0.0);
        Flush();
        Unlock();
    } while (!fStopWorker);
}

bool QVWin::CalcDeltaBitmap()
{
    if (!fCurrentBitmap)
        return false;
    color_space cs = fCurrentBitmap->ColorSpace();
    if (cs != B_RGB32 && cs != B_RGBA32)
        return false;
    BRect b = fCurrentBitmap->Bounds();
    int32 W = PixelWidth(b);
    int32 H = PixelHeight(b);

    bool refOk = false;
    if (fRefBitmap) {
        BRect rb = fRefBitmap->Bounds();
        color_space rcs = fRefBitmap->ColorSpace();
        refOk = PixelWidth(rb) == W && PixelHeight(rb) == H &&
                (rcs == B_RGB32 || rcs == B_RGBA32);
    }
    if (!refOk) {
        BBitmap* black = new BBitmap(BRect(0, 0, W - 1, H - 1), B_RGB32);
        if (black->IsValid())
            memset(black->Bits(), 0, black->BitsLength());
        fRefBitmap = black;
    }
    bool deltaOk = false;
    if (fDeltaBitmap) {
        BRect db = fDeltaBitmap->Bounds();
        deltaOk = (int32)(db.right - db.left) + 1 == W / 2 &&
                  (int32)(db.bottom - db.top) + 1 == H / 2;
    }
    // A frame narrower or lower than 2 pixels has an empty difference image.
    if (!deltaOk && W / 2 > 0 && H / 2 > 0)
        fDeltaBitmap = new BBitmap(BRect(0, 0, W / 2 - 1, H / 2 - 1), B_CMAP8);
    else if (!deltaOk)
        fDeltaBitmap = NULL;
    bool haveDelta = fDeltaBitmap && fDeltaBitmap->IsValid();
    if (haveDelta)
        memset(fDeltaBitmap->Bits(), 0, fDeltaBitmap->BitsLength());

    if (!fRefBitmap->IsValid())
        return false;
    DeltaFrame cur = {fCurrentBitmap->Bits(), W, H, fCurrentBitmap->BytesPerRow()};
    DeltaFrame ref = {fRefBitmap->Bits(), W, H, fRefBitmap->BytesPerRow()};
    DeltaImage img = {haveDelta ? (uint8*)fDeltaBitmap->Bits() : NULL, haveDelta ? W / 2 : 0,
                      haveDelta ? H / 2 : 0, haveDelta ? fDeltaBitmap->BytesPerRow() : 0};
    BRect sel = fBitmapView->GetSelectionRect(), vb = fBitmapView->Bounds();
    DeltaSelection area = DeltaSelectionFromView(sel.left, sel.top, sel.right, sel.bottom,
                                                 vb.Width(), vb.Height(), W, H);
    DeltaResult result;
    if (!DeltaCompare(cur, &ref, img, area, DeltaGain(S()->GetFloat("scalevalue")), fFireLevel,
                      &result))
        return false;
    fLoadView->AddValue(result.value);
    return IsAlarm(result.value, S()->GetFloat("refvalue"));
}

void QVWin::_RunAlarmActions(const BString& url, const char* stamp, const void* data,
                             size_t size)
{
    vesk::Settings* s = S();
    if (s->GetBool("playalarm:enable"))
        system_beep("Quorvel");
    BPath saved;
    bool save = s->GetBool("save:enable");
    if (save) {
        BString folder = s->GetString("save:savepath");
        alarm_actions::SaveFrame(folder.String(), url.String(), stamp, data, size, &saved);
    }
    if (s->GetBool("runfile:enable")) {
        BString command = alarm_actions::Command(s->GetString("runfile:filename"), save,
                                                 saved.Path() ? saved.Path() : "");
        if (alarm_actions::RunCommand(command.String()) != B_OK)
            SetStatusMessage("Could not find /bin/sh");
    }
}
