// Runs QVApp and its main window in-process on the headless display, with
// HOME and XDG_CONFIG_HOME in a fresh folder, and gives tests ways to wait
// for what a user would see.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <Message.h>

// Under ThreadSanitizer every thread runs several times slower and its
// shadow memory fills the resident size: bounds on response times and
// memory say nothing there, and are left out.
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif

class QVApp;
class QVWin;

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the settings file of an instance before the program starts.
    void WriteSettings(const BMessage& settings, const char* file = "Quorvel");
    BMessage ReadSettings(const char* file = "Quorvel");
    std::string ConfigPath(const char* file) const { return fConfig + "/" + file; }

    // Starts the program with these arguments (after the program name).
    void Start(std::vector<std::string> args = {});
    // Asks the application to quit and waits; returns the milliseconds it took.
    double Quit();
    // Closes the main window as the user would (its close button).
    double CloseWindow();
    // Waits until Run() has returned and the application is deleted.
    double WaitForEnd(std::chrono::steady_clock::time_point start);

    QVWin* Window() const;
    // Runs f with the main window locked; false when it could not be locked.
    bool WithWindow(const std::function<void(QVWin*)>& f);
    std::string Status();
    bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 10000);
    bool WaitForStatus(const char* text, int timeoutMs = 10000);
    int32 GraphValues();

    std::string fHome;
    std::string fConfig;
    QVApp* fApp = nullptr;
    std::thread fRunner;
    bool fRunning = false;
};
