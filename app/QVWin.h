// The main window: its state, its two layouts and its message handling.
// The watcher (FrameWatcher) fetches and compares frames in its own thread
// and hands each result over in "newb"; from then on only this window's
// thread touches the views, the graph, the history and the status line.
#pragma once

#include <Bitmap.h>
#include <OS.h>
#include <String.h>

#include "AutoPtr.h"
#include "EnumMapping.h"
#include "FrameWatcher.h"
#include "LytWindow.h"
#include "Settings_.h"

class AlarmNoteView;
class BMenu;
class BMenuField;
class ConfigWin;
class LoadView;
class MiniSlider;
class SelectionBitmapView;

namespace lyt
{
class BStringView;
class BTextControl;
class HSplit;
class Object;
class ProgressBar;
} // namespace lyt

class QVWin : public lyt::Window
{
public:
    // settings: the instance's store; it outlives the window.
    QVWin(const char* title, vesk::Settings* settings);
    ~QVWin() override;

    void DispatchMessage(BMessage* message, BHandler* handler) override;
    void MessageReceived(BMessage* message) override;
    bool QuitRequested() override;
    void Show() override;

    void SetStatusMessage(const char* text);
    void AddHistoryItem(const char* url, bool atTop);
    void WriteHistroryToConfig();
    void ReadHistroryFromConfig();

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
    AlarmNoteView* AlarmNote() const { return fAlarmNote; }
    int32 AlarmCount() const { return fAlarmCount; }
    lyt::ProgressBar* Progress() const { return fProgressBar; }
    BMenu* HistoryMenu() const { return fHistoryMenu; }
    BMenuField* RefreshField() const { return fRefreshField; }
    ConfigWin* ConfigWindow() const { return fConfigWin; }
    bool IsFullScreen() const { return fFullScreen != 0; }
    vesk::AutoPtr<BBitmap> CurrentBitmap() const { return fCurrentBitmap; }
    // The selection that counts, in the pixels of the shown frame.
    BRect Selection() const { return fSelection; }
    FrameWatcher* Watcher() const { return fWatcher; }
    // The content size that shows the frame at its own size (pixels).
    BPoint NaturalSize() const { return fNaturalSize; }
    // True once the user (or the window manager) chose the window's size.
    bool UserSized() const { return fUserSized; }

    void FrameResized(float width, float height) override;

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
    void _AlarmRaised();
    void _StatusRowShares();
    void _Status(BMessage* message);
    // Whether a status text already waiting in the queue will replace the
    // one being handled before it could be seen: a 'stat' always does, a
    // 'dlpr' while a download runs.
    bool _TextWaiting(bool downloading);
    void _Progress(BMessage* message);
    // The request the settings describe now (URL and proxy).
    FetchRequest _Request() const;
    // Takes the selection of the shown view as the one that counts.
    void _SelectionChanged();
    // Sizes of the layout and the window (QVWinSize.cpp): the views' ranges
    // and shares for a frame of this size, then the window's size when it
    // is the program's to choose.
    void _FitLayoutToFrame(int32 width, int32 height);
    void _ResizeContent(BPoint size);
    BRect _WorkArea() const;
    // The size the window starts with: the one kept from the last run, or
    // the natural one, within the work area.
    void _FirstSize();
    // The sliders show their values over the graph's corners.
    void _ShowSliderValues();
    void _KeepSize();

    vesk::Settings* fSettings;
    FrameWatcher* fWatcher;
    // True while the watcher downloads; progress reports that reach the
    // window after the download has ended are stale and dropped.
    bool fDownloading;
    bool fWaitColour; // the progress bar shows the count-down colour
    EnumMapping<bigtime_t> fUpdateTimeMap;
    int32 fImageWidth;
    int32 fImageHeight;
    BPoint fNaturalSize;
    BPoint fRequestedSize; // the last content size the program asked for
    BPoint fNormalSize;    // the size to come back to after full screen
    bool fUserSized = false;
    BRect fSelection;
    vesk::AutoPtr<BBitmap> fCurrentBitmap;
    vesk::AutoPtr<BBitmap> fDeltaBitmap;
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
    AlarmNoteView* fAlarmNote = NULL;
    lyt::HSplit* fStatusRow = NULL;
    bool fStatusRowNoted = true; // so that the first call sets the shares
    int32 fAlarmCount = 0;       // alarms shown since the start
    lyt::ProgressBar* fProgressBar;
    lyt::Object* fFullScreenGui;
    SelectionBitmapView* fFullScreenView;
    BMenuField* fRefreshField;
};
