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

// Fields the back ends add to the messages they post.
// "kit:native" (bool): a change that the native window has already made
// (a user's resize or move), as opposed to the window's own request.
#define KIT_NATIVE_FIELD "kit:native"

class ViewAccess
{
public:
    static std::shared_ptr<WindowSurface> Surface(const BWindow* window);
    static int32 NativeId(const BWindow* window);
};

} // namespace kit
