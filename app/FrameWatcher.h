// The watcher: the worker thread "Bitmap fetcher" and what it owns, the
// HTTP client and the comparer. The window hands it a request (URL and
// proxy) as one value and the current selection; the watcher fetches,
// decodes and compares, and hands each result back to the window thread
// through "newb". It never touches the window's views or takes its lock.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

#include <Bitmap.h>
#include <DataIO.h>
#include <Messenger.h>
#include <OS.h>
#include <String.h>

#include "AlarmRunner.h"
#include "AutoPtr.h"
#include "FrameComparer.h"
#include "Settings_.h"

class HTTPFetch;

// What to fetch. The window replaces it as a whole; every replacement gets
// a new version. Credentials travel in the URL's user part.
struct FetchRequest {
    BString url;
    bool proxy = false;
    BString proxyHost;
    int32 proxyPort = 0;
};

// One decoded frame's result, for the window.
struct FrameReport {
    vesk::AutoPtr<BBitmap> frame;
    CompareResult result;
    BString newUrl; // set on the first frame of a new URL: it goes to the top of the history
};

class FrameWatcher
{
public:
    // Messages to the window: 'stat' ("text"; "fetching" true while a
    // download runs after it), 'prog' ("value", "wait" true for the
    // count-down), 'newb' (reports waiting in TakeReports), 'alnt' (an
    // alarm action's failure, said once: "kind", "text", "" when it works
    // again) and the client's 'dlpr'.
    FrameWatcher(vesk::Settings* settings, const BMessenger& window);
    ~FrameWatcher();

    void Start(const FetchRequest& request, const FrameSelection& selection);
    // The window's title, for the alarm's notification; before Start.
    void SetTitle(const char* title) { fAlarms.SetTitle(title); }
    // Replaces the request: a running fetch is cut short and the wait ends.
    // urlChosen: the user chose the URL (even the same one again): its
    // first frame goes into the history and becomes the reference.
    void SetRequest(const FetchRequest& request, bool urlChosen);
    // Cuts a running fetch short and ends the wait (a new interval).
    void Refresh();
    void SetSelection(const FrameSelection& selection);
    // Ends the thread and waits for it. Safe to call twice.
    void Stop();

    // The window, on 'newb': every report since the last call, oldest first.
    void TakeReports(std::vector<FrameReport>* reports);
    // The window, after handling a 'stat' or 'prog'.
    void Delivered() { fPending.fetch_sub(1, std::memory_order_relaxed); }

    uint64 RequestVersion() const;
    // The client currently in use, for tests; only while the thread is stopped.
    HTTPFetch* Fetch() const { return fFetch; }

    // The waits between two fetches of an unchanged picture are at least
    // this long, so that "no delay" does not hammer a camera with 304s.
    static const bigtime_t kMinUnchangedCycle = 40000;

private:
    static int32 _ImageFetcherThread(void* data);
    void ImageFetcherThread();
    void _Status(const char* text, bool fetching = false);
    void _Progress(float value, bool wait);
    void _Report(FrameReport& report);
    void _RunAlarmActions(const BString& url, const char* stamp, const void* data, size_t size,
                          const vesk::AutoPtr<BBitmap>& frame);
    void _Notes(const std::vector<AlarmNote>& notes);
    void _Wait(bigtime_t deadline);
    vesk::AutoPtr<BBitmap> _FreeFrame();
    void _KeepFrame(const vesk::AutoPtr<BBitmap>& frame);

    vesk::Settings* fSettings;
    BMessenger fWindow;
    thread_id fWorkerThread = -1;
    sem_id fRefreshSem = -1;
    std::atomic<bool> fStopWorker{false};
    // Set by the window when the URL changes; cleared by the watcher once
    // a frame of that request's URL has been decoded.
    std::atomic<bool> fUrlChanged{false};
    // Messages posted and not yet handled: when the window is busy, the
    // status and progress texts are dropped rather than queued without end.
    std::atomic<int32> fPending{0};

    // The small lock: the request, its version, the selection and the
    // replacement of fFetch (so that a kill never meets a client being
    // deleted).
    mutable std::mutex fLock;
    FetchRequest fRequest;
    uint64 fVersion = 0;
    FrameSelection fSelection;
    HTTPFetch* fFetch = nullptr;
    BString fClientKey; // scheme, host, port and proxy of fFetch

    // The reports waiting for the window; 'newb' is posted when the first
    // one arrives.
    std::mutex fReportLock;
    std::deque<FrameReport> fReports;

    // The watcher's thread only:
    FrameComparer fComparer;
    BMallocIO fData; // the download, its memory kept between cycles
    // Frames made lately; one that nobody else holds is decoded into again.
    static const size_t kKeptFrames = 3;
    std::vector<vesk::AutoPtr<BBitmap>> fFrames;
    AlarmRunner fAlarms;
};
