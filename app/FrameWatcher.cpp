#include "FrameWatcher.h"

#include <cstdio>
#include <ctime>

#include <Beep.h>
#include <DataIO.h>
#include <FrameDecoder.h>
#include <Message.h>

#include "AlarmActions.h"
#include "HTTPFetch.h"
#include "SettingValues.h"
#include "URL.h"

namespace
{

// Posted status and progress messages the window has not handled yet,
// beyond which new ones are dropped (the window is busy; the next cycle
// says it again).
const int32 kMaxPending = 64;

// What identifies a client: a change of any of these needs a new one.
BString ClientKey(const URL& parts, const FetchRequest& request)
{
    BString key;
    key << parts.protocol << "://" << parts.host << ":" << (int32)parts.port;
    if (request.proxy)
        key << " via " << request.proxyHost << ":" << request.proxyPort;
    return key;
}

} // namespace

FrameWatcher::FrameWatcher(vesk::Settings* settings, const BMessenger& window)
    : fSettings(settings), fWindow(window)
{
}

FrameWatcher::~FrameWatcher()
{
    Stop();
    delete fFetch;
}

void FrameWatcher::Start(const FetchRequest& request, const FrameSelection& selection)
{
    {
        std::lock_guard<std::mutex> guard(fLock);
        fRequest = request;
        fVersion++;
        fSelection = selection;
    }
    fRefreshSem = create_sem(0, "Fetcher timeout");
    fWorkerThread = spawn_thread(_ImageFetcherThread, "Bitmap fetcher", B_NORMAL_PRIORITY, this);
    resume_thread(fWorkerThread);
}

void FrameWatcher::SetRequest(const FetchRequest& request, bool urlChosen)
{
    {
        std::lock_guard<std::mutex> guard(fLock);
        if (urlChosen || request.url != fRequest.url)
            fUrlChanged = true;
        fRequest = request;
        fVersion++;
        if (fFetch != nullptr)
            fFetch->KillConnection();
    }
    release_sem(fRefreshSem);
}

void FrameWatcher::Refresh()
{
    {
        std::lock_guard<std::mutex> guard(fLock);
        if (fFetch != nullptr)
            fFetch->KillConnection();
    }
    release_sem(fRefreshSem);
}

void FrameWatcher::SetSelection(const FrameSelection& selection)
{
    std::lock_guard<std::mutex> guard(fLock);
    fSelection = selection;
}

uint64 FrameWatcher::RequestVersion() const
{
    std::lock_guard<std::mutex> guard(fLock);
    return fVersion;
}

void FrameWatcher::Stop()
{
    if (fWorkerThread < 0)
        return;
    printf("Requesting thread quit...\n");
    fflush(stdout);
    {
        std::lock_guard<std::mutex> guard(fLock);
        fStopWorker = true;
        if (fFetch != nullptr)
            fFetch->KillConnection();
    }
    release_sem(fRefreshSem);
    status_t ignored;
    wait_for_thread(fWorkerThread, &ignored);
    fWorkerThread = -1;
    delete_sem(fRefreshSem);
    fRefreshSem = -1;
    printf("Requesting thread quit...ok\n");
    fflush(stdout);
}

void FrameWatcher::TakeReports(std::vector<FrameReport>* reports)
{
    std::lock_guard<std::mutex> guard(fReportLock);
    for (FrameReport& r : fReports)
        reports->push_back(r);
    fReports.clear();
}

void FrameWatcher::_Status(const char* text, bool fetching)
{
    if (fPending.load(std::memory_order_relaxed) >= kMaxPending)
        return;
    BMessage message('stat');
    message.AddString("text", text);
    message.AddBool("fetching", fetching);
    fPending.fetch_add(1, std::memory_order_relaxed);
    if (fWindow.SendMessage(&message) != B_OK)
        fPending.fetch_sub(1, std::memory_order_relaxed);
}

void FrameWatcher::_Progress(float value, bool wait)
{
    if (fPending.load(std::memory_order_relaxed) >= kMaxPending)
        return;
    BMessage message('prog');
    message.AddFloat("value", value);
    message.AddBool("wait", wait);
    fPending.fetch_add(1, std::memory_order_relaxed);
    if (fWindow.SendMessage(&message) != B_OK)
        fPending.fetch_sub(1, std::memory_order_relaxed);
}

void FrameWatcher::_Report(FrameReport& report)
{
    bool post;
    {
        std::lock_guard<std::mutex> guard(fReportLock);
        post = fReports.empty();
        // A window that does not keep up still gets every value; it shows
        // only the newest picture, so older ones are let go at once (and
        // their memory is free for the next decode).
        for (FrameReport& older : fReports) {
            older.frame = NULL;
            older.result.delta = NULL;
        }
        fReports.push_back(report);
    }
    if (post)
        fWindow.SendMessage('newb');
}

vesk::AutoPtr<BBitmap> FrameWatcher::_FreeFrame()
{
    // A frame only this list still holds is one the window and the
    // comparer have dropped: its pages are reused for the next one.
    for (vesk::AutoPtr<BBitmap>& f : fFrames) {
        if (f.RefCount() == 1)
            return f;
    }
    return vesk::AutoPtr<BBitmap>();
}

void FrameWatcher::_KeepFrame(const vesk::AutoPtr<BBitmap>& frame)
{
    // Replace a free one of another size first; the list stays short.
    for (vesk::AutoPtr<BBitmap>& f : fFrames) {
        if (f.RefCount() == 1) {
            f = frame;
            return;
        }
    }
    if (fFrames.size() < kKeptFrames)
        fFrames.push_back(frame);
}

int32 FrameWatcher::_ImageFetcherThread(void* data)
{
    ((FrameWatcher*)data)->ImageFetcherThread();
    return 0;
}

void FrameWatcher::_Wait(bigtime_t deadline)
{
    bigtime_t t0 = system_time();
    if (deadline <= t0) {
        // "no delay": only a refresh request that is already there is taken.
        acquire_sem_etc(fRefreshSem, 1, B_RELATIVE_TIMEOUT, 0);
        return;
    }
    _Progress(1.0f, true);
    bigtime_t step = (deadline - t0) / 64;
    if (step < 25000)
        step = 25000;
    for (;;) {
        bigtime_t now = system_time();
        if (now > deadline || fStopWorker)
            break;
        _Progress(1 - (float)(now - t0) / (float)(deadline - t0), true);
        bigtime_t until = now + step < deadline ? now + step : deadline;
        status_t status = acquire_sem_etc(fRefreshSem, 1, B_ABSOLUTE_TIMEOUT, until);
        if (status == B_OK || (status != B_TIMED_OUT && status != B_INTERRUPTED))
            break;
    }
    _Progress(0.0f, true);
}

void FrameWatcher::ImageFetcherThread()
{
    printf("Worker started\n");
    fflush(stdout);
    while (!fStopWorker) {
        // Refresh requests made before the request is read below are
        // answered by this cycle; those made later end its wait.
        while (acquire_sem_etc(fRefreshSem, 1, B_RELATIVE_TIMEOUT, 0) == B_OK) {
        }
        // How the last alarm's sound and command ended.
        std::vector<AlarmNote> notes;
        fAlarms.Check(&notes);
        _Notes(notes);
        bigtime_t start = system_time();
        bigtime_t deadline = start + ClampUpdateTime(fSettings->GetInt64("updatetime"));

        FetchRequest request;
        uint64 version;
        FrameSelection selection;
        {
            std::lock_guard<std::mutex> guard(fLock);
            request = fRequest;
            version = fVersion;
            selection = fSelection;
        }
        const BString& url = request.url;

        if (url.Length() == 0) {
            _Status("Ok");
            _Wait(deadline);
            continue;
        }
        char stamp[64];
        time_t now = time(NULL);
        struct tm local;
        localtime_r(&now, &local);
        strftime(stamp, sizeof(stamp), "%y%m%d-%H%M%S", &local);

        URL parts(url);
        if (parts.host.Length() == 0 || parts.path.Length() == 0) {
            _Status("Invalid url...");
            _Wait(deadline);
            continue;
        }

        HTTPFetch* fetch;
        uint32 kills;
        {
            std::lock_guard<std::mutex> guard(fLock);
            if (fStopWorker)
                break;
            // The request may have been replaced since it was read: then
            // this cycle starts again with the new one.
            if (fVersion != version) {
                continue;
            }
            BString key = ClientKey(parts, request);
            if (fFetch == nullptr || key != fClientKey) {
                delete fFetch;
                bool secure = parts.protocol.ICompare("https") == 0;
                fFetch = new HTTPFetch(parts.host.String(),
                                       parts.port ? parts.port : (secure ? 443 : 80),
                                       request.proxy ? request.proxyHost.String() : NULL,
                                       request.proxy ? request.proxyPort : 0, secure);
                fFetch->ProcessMessage(new BMessage('dlpr'), new BMessenger(fWindow));
                fClientKey = key;
            }
            // The login travels in the URL's user part; the same one keeps
            // the challenge already answered.
            fFetch->SetCredentials(parts.user, parts.password);
            fetch = fFetch;
            // A kill from here on, by a new request or the window closing,
            // ends the Get below; it is never forgotten.
            kills = fetch->Kills();
        }

        // The download buffer is kept from cycle to cycle.
        fData.SetSize(0);
        fData.Seek(0, SEEK_SET);
        BString contentType;
        _Status("Fetching bitmap...", true);
        // A whole fetch gets a minute, or the interval when that is longer.
        fetch->SetDeadline(max_c(HTTPFetch::DefaultDeadline(), deadline - start));
        // fFetch is replaced only by this thread, so fetch stays valid.
        int result = fetch->Get(parts.path.String(), &fData, &contentType, &kills);
        if (result < 0) {
            BString text("Could not download file...");
            if (fetch->FailureReason().Length() > 0)
                text << " " << fetch->FailureReason();
            _Status(text.String());
            _Wait(deadline);
            continue;
        }
        if (result == 304) {
            _Status("Not changed");
            if (deadline < start + kMinUnchangedCycle)
                deadline = start + kMinUnchangedCycle;
            _Wait(deadline);
            continue;
        }

        // A chosen URL: its first frame is the reference, even before the
        // decode (which compares as it goes).
        {
            std::lock_guard<std::mutex> guard(fLock);
            if (fUrlChanged)
                fComparer.Reset();
            selection = fSelection;
        }
        float scalevalue = fSettings->GetFloat("scalevalue");
        fComparer.Prepare(selection, scalevalue);
        vesk::AutoPtr<BBitmap> reuse = _FreeFrame();
        BBitmap* decoded = NULL;
        if (kit::decode_frame(fData.Buffer(), fData.BufferLength(), reuse.Get(), &decoded,
                              &fComparer) != B_OK ||
            decoded == NULL) {
            _Status("Count not decode image...");
            _Wait(deadline);
            continue;
        }
        vesk::AutoPtr<BBitmap> frame;
        if (decoded == reuse.Get()) {
            frame = reuse;
        } else {
            frame = decoded;
            _KeepFrame(frame);
        }
        reuse = NULL;

        FrameReport report;
        {
            std::lock_guard<std::mutex> guard(fLock);
            // A frame of a URL the window no longer watches is not shown.
            if (fRequest.url != url)
                continue;
            if (fUrlChanged && fVersion == version) {
                fUrlChanged = false;
                report.newUrl = url;
            }
        }
        _Status("Calculating delta...");
        report.frame = frame;
        AlarmLimits limits;
        limits.threshold = fSettings->GetFloat("refvalue");
        limits.upperLimit = fSettings->GetFloat("alarm:upperlimit");
        limits.quietTime = fSettings->GetInt64("alarm:quiettime");
        fComparer.CalcDeltaBitmap(frame, selection, scalevalue, limits, system_time(),
                                  &report.result);
        bool alarm = report.result.alarm;
        _Report(report);
        if (alarm) {
            _Status("ALARM!");
            // The saved file's name and {FILE} come from the URL: never its password.
            _RunAlarmActions(URL::WithoutPassword(url), stamp, fData.Buffer(),
                             fData.BufferLength(), frame);
        }
        _Status("Ok");
        _Wait(deadline);
    }
}

void FrameWatcher::_RunAlarmActions(const BString& url, const char* stamp, const void* data,
                                    size_t size, const vesk::AutoPtr<BBitmap>& frame)
{
    AlarmEvent alarm;
    alarm.url = url;
    alarm.stamp = stamp;
    alarm.when = time(NULL);
    alarm.data = data;
    alarm.size = size;
    alarm.frame = frame;
    std::vector<AlarmNote> notes;
    fAlarms.Run(fSettings, alarm, &notes);
    _Notes(notes);
}

void FrameWatcher::_Notes(const std::vector<AlarmNote>& notes)
{
    // Never dropped like a status text: each is said only once.
    for (const AlarmNote& note : notes) {
        BMessage message('alnt');
        message.AddInt32("kind", note.kind);
        message.AddString("text", note.text.String());
        fWindow.SendMessage(&message);
    }
}
