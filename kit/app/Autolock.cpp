// BAutolock's looper form lives with the application kit, which the
// support kit must not depend on.
#include <Autolock.h>

#include <Looper.h>

BAutolock::BAutolock(BLooper* looper)
    : fTarget(looper), fUnlock([](void* l) { static_cast<BLooper*>(l)->Unlock(); })
{
    fLocked = looper != nullptr && looper->Lock();
}
