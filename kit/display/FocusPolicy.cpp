/*
 * Remembers the normal windows in the order they last had the keyboard and names the one to get it
 * next; it moves no focus itself, so the caller must act on the id returned.
 */
#include "FocusPolicy.h"

#include <algorithm>

namespace kit
{

void FocusPolicy::MarkFocused(int32 id)
{
    fOrder.erase(std::remove(fOrder.begin(), fOrder.end(), id), fOrder.end());
    fOrder.push_back(id);
}

int32 FocusPolicy::Shown(int32 id, const WindowIntent& intent)
{
    if (Normal(intent))
        MarkFocused(id);
    return intent.takesFocus ? id : 0;
}

int32 FocusPolicy::Clicked(int32 id, const WindowIntent& intent)
{
    if (!Normal(intent))
        return 0;
    MarkFocused(id);
    return id;
}

void FocusPolicy::Focused(int32 id, const WindowIntent& intent)
{
    if (Normal(intent))
        MarkFocused(id);
}

int32 FocusPolicy::Gone(int32 id, bool othersHaveIt, const std::function<bool(int32)>& usable)
{
    fOrder.erase(std::remove(fOrder.begin(), fOrder.end(), id), fOrder.end());
    if (othersHaveIt)
        return 0;
    // Searches from the most recent: with 3, 5, 7 and 7 gone, 5 is tried before 3.
    for (auto it = fOrder.rbegin(); it != fOrder.rend(); ++it)
        if (usable(*it))
            return *it;
    return 0;
}

} // namespace kit
