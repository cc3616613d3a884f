// A shared, reference-counted pointer. Every pointer, an empty one too,
// refers to a Link that holds the object and the count. The count is
// atomic: a frame made by the watcher's thread is released by the window's.
// One pointer object itself is still used by one thread at a time.
#pragma once

#include <atomic>

#include <SupportDefs.h>

#include "Assert.h"

namespace vesk
{

template <class T> class AutoPtr
{
public:
    AutoPtr() : fLink(new Link(nullptr)) {}
    // Takes ownership of object.
    explicit AutoPtr(T* object) : fLink(new Link(object)) {}
    AutoPtr(const AutoPtr& other) : fLink(other.fLink)
    {
        fLink->fRefCnt.fetch_add(1, std::memory_order_relaxed);
    }
    ~AutoPtr() { _Release(); }

    AutoPtr& operator=(const AutoPtr& other)
    {
        // Take the new reference before dropping ours: other may be this,
        // or held only through the object we release.
        Link* link = other.fLink;
        link->fRefCnt.fetch_add(1, std::memory_order_relaxed);
        _Release();
        fLink = link;
        return *this;
    }

    // Drops the current object and takes ownership of object. Assigning
    // the object already held changes nothing: a second Link for it would
    // delete it twice.
    AutoPtr& operator=(T* object)
    {
        if (object != nullptr && object == fLink->fObject)
            return *this;
        _Release();
        fLink = new Link(object);
        return *this;
    }

    T* Get() const { return fLink->fObject; }
    T* operator->() const { return fLink->fObject; }
    T& operator*() const { return *fLink->fObject; }
    bool IsNull() const { return fLink->fObject == nullptr; }
    explicit operator bool() const { return fLink->fObject != nullptr; }
    // The number of pointers sharing this one's Link.
    int32 RefCount() const { return fLink->fRefCnt.load(std::memory_order_acquire); }

    bool operator==(const AutoPtr& other) const { return Get() == other.Get(); }
    bool operator!=(const AutoPtr& other) const { return Get() != other.Get(); }

private:
    struct Link {
        explicit Link(T* object) : fObject(object), fRefCnt(1) {}
        // The condition's text is the diagnostic: keep it as written.
        // clang-format off
        ~Link() { VESK_ASSERT(fRefCnt==0); }
        // clang-format on
        Link(const Link&) = delete;
        Link& operator=(const Link&) = delete;

        T* fObject;
        std::atomic<int32> fRefCnt;
    };

    // Kept out of line: inlined into two neighbouring destructors, GCC
    // cannot see that the count keeps the first from freeing the Link and
    // warns of a use after free.
    __attribute__((noinline)) void _Release()
    {
        if (fLink->fRefCnt.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete fLink->fObject;
            delete fLink;
        }
        fLink = nullptr;
    }

    Link* fLink;
};

} // namespace vesk
