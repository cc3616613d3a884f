// Kit-private parts shared by BWindow, BView and the display back ends.
#pragma once

#include <memory>

#include <SupportDefs.h>

class BView;
class BWindow;

namespace kit
{

struct WindowSurface;

// Messages between the kit's own pieces.
enum {
    // Run the pending update pass.
    kMsgUpdate = '_kUP',
    // "sem" (int32): released once every message queued before this one
    // has been handled and the update pass has run; "more" (pointer to a
    // bool) is set when messages are waiting behind it.
    kMsgSync = '_kSY',
};

class ViewAccess
{
public:
    static std::shared_ptr<WindowSurface> Surface(const BWindow* window);
    static int32 NativeId(const BWindow* window);
};

} // namespace kit
