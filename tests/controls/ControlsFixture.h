// A window on the headless display that records the messages it gets, and
// helpers to drive controls by injected input at their screen places.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <TestDisplay.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <View.h>
#include <Window.h>

inline int32 int32_of(const BMessage& m, const char* name, int32 otherwise = -1)
{
    int32 v;
    return m.FindInt32(name, &v) == B_OK ? v : otherwise;
}

inline int luminance_of(rgb_color c)
{
    return (c.red * 3 + c.green * 6 + c.blue) / 10;
}

class RecordingWindow : public BWindow
{
public:
    explicit RecordingWindow(BRect frame)
        : BWindow(frame, "controls", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, B_NOT_ZOOMABLE)
    {
    }
    void MessageReceived(BMessage* m) override
    {
        {
            std::lock_guard<std::mutex> g(fLock);
            fReceived.push_back(std::make_shared<BMessage>(*m));
        }
        BWindow::MessageReceived(m);
    }
    // Copies of the messages with this code received so far.
    std::vector<std::shared_ptr<BMessage>> Received(uint32 what)
    {
        std::lock_guard<std::mutex> g(fLock);
        std::vector<std::shared_ptr<BMessage>> out;
        for (auto& m : fReceived)
            if (m->what == what)
                out.push_back(m);
        return out;
    }

private:
    std::mutex fLock;
    std::vector<std::shared_ptr<BMessage>> fReceived;
};

class ControlsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { kit::use_headless_display(1024, 768); }

    // A window of width x height pixels at (100, 60).
    RecordingWindow* Make(int32 width = 400, int32 height = 300)
    {
        fWindow = new RecordingWindow(BRect(100, 60, 100 + width - 1, 60 + height - 1));
        return fWindow;
    }
    void Show()
    {
        fWindow->Show();
        Sync();
    }
    void Sync(BWindow* window = NULL)
    {
        ASSERT_TRUE(kit::sync_window(window != NULL ? window : fWindow));
    }
    // The screen point of a view's point.
    BPoint At(BView* view, BPoint where)
    {
        BPoint p;
        if (view->Window()->Lock()) {
            p = view->ConvertToScreen(where);
            view->Window()->Unlock();
        }
        return p;
    }
    BPoint Centre(BView* view)
    {
        BRect b;
        if (view->Window()->Lock()) {
            b = view->Bounds();
            view->Window()->Unlock();
        }
        return At(view,
                  BPoint(std::floor((b.left + b.right) / 2), std::floor((b.top + b.bottom) / 2)));
    }
    void Click(BView* view, uint32 modifiers = 0)
    {
        kit::inject_click(Centre(view), 1, modifiers);
        Sync();
    }
    void Key(const char* bytes, uint32 modifiers = 0)
    {
        kit::inject_key(bytes, 0, modifiers);
        Sync();
    }
    // Each character (UTF-8) of text as one key press.
    void Type(const char* text)
    {
        std::string s(text);
        for (size_t i = 0; i < s.size();) {
            size_t n = 1;
            while (i + n < s.size() && ((unsigned char)s[i + n] & 0xC0) == 0x80)
                n++;
            kit::inject_key(s.substr(i, n).c_str());
            i += n;
        }
        Sync();
    }
    // Waits (up to a few seconds of real time, also while a test holds the
    // kit's clock) until done() holds, syncing the window.
    bool WaitFor(std::function<bool()> done, BWindow* window = NULL)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            kit::sync_window(window != NULL ? window : fWindow);
            snooze(2000);
        }
        return true;
    }
    std::shared_ptr<BMessage> WaitForMessage(uint32 what, size_t count = 1)
    {
        std::shared_ptr<BMessage> last;
        WaitFor([&] {
            auto all = fWindow->Received(what);
            if (all.size() >= count)
                last = all[count - 1];
            return all.size() >= count;
        });
        return last;
    }
    rgb_color ScreenPixel(BPoint p) { return kit::screen_pixel((int32)p.x, (int32)p.y); }
    rgb_color Pixel(int32 x, int32 y) { return kit::window_pixel(fWindow, x, y); }

    void TearDown() override
    {
        if (HasFailure() && fWindow != NULL) {
            std::string path = std::string(QV_BUILD_DIR) + "/controls_test_" +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                               ".png";
            kit::write_screen_png(path.c_str());
            printf("picture of the screen: %s\n", path.c_str());
        }
        if (fWindow != NULL && fWindow->Lock())
            fWindow->Quit();
        fWindow = NULL;
        // Pop-ups of the test close with their owner; give them a moment.
        snooze(2000);
    }

    RecordingWindow* fWindow = NULL;
};
