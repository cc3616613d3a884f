// The registry of live loopers (kit-internal).
#pragma once

#include <functional>

#include <SupportDefs.h>

class BLooper;

namespace kit
{

// Calls fn with the looper registered under token while the registry is
// locked, so the looper cannot be deleted meanwhile; fn must not block.
// False when no looper has that token.
bool with_registered_looper(int32 token, const std::function<void(BLooper*)>& fn);

// Called at the end of the application's loop (MainThread.cpp).
void application_loop_ended();

} // namespace kit
