// Who gets the keyboard, decided the same way by both back ends: there may
// be no window manager to decide it. A shown window that takes the keyboard
// gets it; a click gives it to a normal window (never to a pop-up); when the
// window holding it is hidden or goes away, the normal window that had it
// last before gets it back.
#pragma once

#include <functional>
#include <vector>

#include "DisplayBackend.h"

namespace kit
{

class FocusPolicy
{
public:
    // Each returns the window that is to get the keyboard now, or 0 to leave
    // it where it is.
    int32 Shown(int32 id, const WindowIntent& intent);
    int32 Clicked(int32 id, const WindowIntent& intent);
    // A window manager gave the keyboard to the window.
    void Focused(int32 id, const WindowIntent& intent);
    // The window was hidden or destroyed. `othersHaveIt`: another shown
    // window (a pop-up too) has the keyboard now, and keeps it. `usable`
    // tells whether a window is shown and a normal one.
    int32 Gone(int32 id, bool othersHaveIt, const std::function<bool(int32)>& usable);

private:
    static bool Normal(const WindowIntent& intent) { return intent.takesFocus && !intent.popup; }
    void MarkFocused(int32 id);

    std::vector<int32> fOrder; // normal windows, the last to get the keyboard last
};

} // namespace kit
