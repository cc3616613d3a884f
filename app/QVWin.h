// The main window: its state, its two layouts, the worker thread that
// fetches and compares frames, and its message handling.
#pragma once

#include <atomic>

#include <Bitmap.h>
#include <OS.h>
#include <String.h>

#include "AutoPtr.h"
#include "EnumMapping.h"
#include "LytWindow.h"

class BMenu;
class BMenuField;
class ConfigWin;
class HTTPFetch;
class LoadView;
class MiniSlider;
class SelectionBitmapView;

namespace lyt {
class BStringView;
class BTextControl;
class Object;
class ProgressBar;
} // namespace lyt

class QVWin : public lyt::Window {
public:
    explicit QVWin(const char* title);
    ~QVWin() override;

    void MessageReceived(BMessage* message) override;
    bool QuitRequested() override;
    void Show() override;

    void SetStatusMessage(const char* text);
    void AddHistoryItem(const char* url, bool atTop);
    void WriteHistroryToConfig();
    void ReadHistroryFromConfig();

    static int32 _ImageFetcherThread(void* data);
    void ImageFetcherThread();
    bool CalcDeltaBitmap();

    BString GetBaseName(const char* url);
    BString GetExt(const char* url);

    // For tests: the views of the two layouts and the state behind them.
    SelectionBitmapView* BitmapView() const { return fBitmapView; }
    SelectionBitmapView* DeltaView() const { return fDeltaView; }
    SelectionBitmapView* FullScreenView() const { return fFullScreenView; }
    LoadView* Graph() const { return fLoadView; }
    MiniSlider* RefSlider() const { return fRefSlider; }
    MiniSlider* ScaleSlider() const { return fScaleSlider; }
    lyt::BTextControl* UrlControl() const { return fUrlControl; }
    lyt::BStringView* StatusView() const { return fStatusView; }
    lyt::ProgressBar* Progress() const { return fProgressBar; }
    BMenu* HistoryMenu() const { return fHistoryMenu; }
    BMenuField* RefreshField() const { return fRefreshField; }
    ConfigWin* ConfigWindow() const { return fConfigWin; }
    bool IsFullScreen() const { return fFullScreen != 0; }
    vesk::AutoPtr<BBitmap> CurrentBitmap() const { return fCurrentBitmap; }

private:
    lyt::Object* NormalGui();
    lyt::Object* GuiMenu();
    lyt::Object* GuiAddress();
    lyt::Object* GuiMain();
    lyt::Object* GuiStatusBar();
    lyt::Object* FullScreenGui();

    void _NewUrl(BMessage* message);
    void _Zoom();
    void _FullScreen();
    void _DownloadProgress(BMessage* message);
    void _NewBitmap();
    void _RunAlarmActions(const BString& url, const char* stamp, const void* data, size_t size);
    // Locks the window for the worker; false once the window is going away.
    bool _WorkerLock();

    bool fStopWorker;
    std::atomic<bool> fWorkerRunning{false};
    // True while the worker downloads; progress reports that reach the
    // window after the download has ended are stale and dropped.
    std::atomic<bool> fDownloading{false};
    thread_id fWorkerThread;
    sem_id fRefreshSem;
    HTTPFetch* fFetch;
    EnumMapping<bigtime_t> fUpdateTimeMap;
    bool fUrlChanged;
    int32 fImageWidth;
    int32 fImageHeight;
    vesk::AutoPtr<BBitmap> fRefBitmap;
    vesk::AutoPtr<BBitmap> fCurrentBitmap;
    vesk::AutoPtr<BBitmap> fDeltaBitmap;
    uint8 fFireLevel[256];
    ConfigWin* fConfigWin;
    int32 fFullScreen;
    lyt::Object* fNormalGui;
    BMenu* fHistoryMenu;
    SelectionBitmapView* fBitmapView;
    SelectionBitmapView* fDeltaView;
    LoadView* fLoadView;
    MiniSlider* fRefSlider;
    MiniSlider* fScaleSlider;
    lyt::BTextControl* fUrlControl;
    lyt::BStringView* fStatusView;
    lyt::ProgressBar* fProgressBar;
    lyt::Object* fFullScreenGui;
    SelectionBitmapView* fFullScreenView;
    BMenuField* fRefreshField;
};
