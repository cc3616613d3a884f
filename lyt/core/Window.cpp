#include "LytWindow.h"

#include <mutex>

#include <AppDefs.h>
#include <Font.h>
#include <Message.h>
#include <MessageQueue.h>
#include <View.h>

#include "LytAssert.h"

namespace lyt
{

static const char kWindowSource[] = "lyt/core/Window.cpp";
static const char kAddObjectName[] = "void lyt::Window::AddObject(class lyt::Object *)";

Window::Window(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
               uint32 workspace)
    : BWindow(frame, title, look, feel, flags, workspace), fRoot(nullptr),
      fHorzResizable((flags & (B_NOT_RESIZABLE | B_NOT_H_RESIZABLE)) == 0),
      fVertResizable((flags & (B_NOT_RESIZABLE | B_NOT_V_RESIZABLE)) == 0)
{
    // The default insets follow the user interface's scale factor, which
    // the platform window has taken by now.
    static std::once_flag scaled;
    std::call_once(scaled, [] {
        if (kit::ui_scale() != 1.0f)
            gDefault.SetInner(kit::scaled(4.0f));
    });
}

// The root's view, while attached, goes with the window's view tree.
Window::~Window() {}

void Window::_SetLimits(const MinMax2& r)
{
    // Pixel counts to platform widths.
    SetSizeLimits(r.horz.min - 1, r.horz.max - 1, r.vert.min - 1, r.vert.max - 1);
}

void Window::_ClampSize(const MinMax2& r, float* w, float* h) const
{
    // The minimum wins over an inverted range.
    if (*w > r.horz.max)
        *w = r.horz.max;
    if (*w < r.horz.min)
        *w = r.horz.min;
    if (*h > r.vert.max)
        *h = r.vert.max;
    if (*h < r.vert.min)
        *h = r.vert.min;
}

void Window::AddObject(Object* object)
{
    if (!(object != nullptr))
        AssertionFailed("object != NULL", kWindowSource, 132, kAddObjectName);
    if (!(fRoot == nullptr))
        AssertionFailed("fRoot == NULL", kWindowSource, 133, kAddObjectName);

    fRoot = object;
    AddChild(object->GetView(), nullptr);

    MinMax2 r = fRoot->GetMinMaxSize();
    _SetLimits(r);
    _SetResizeFlags(r);

    BRect bounds = Bounds();
    float w = bounds.Width() + 1;
    float h = bounds.Height() + 1;
    _ClampSize(r, &w, &h);
    if (bounds.Width() != w - 1 || bounds.Height() != h - 1)
        ResizeTo(w - 1, h - 1);
    fRoot->SetSize(Bounds());
}

void Window::_SetResizeFlags(const MinMax2& r)
{
    // A root whose range opens up later (or closes) makes the window
    // resizable (or fixed) then too.
    uint32 flags = Flags();
    if (fHorzResizable) {
        if (r.horz.min == r.horz.max)
            flags |= B_NOT_H_RESIZABLE;
        else
            flags &= ~uint32(B_NOT_H_RESIZABLE);
    }
    if (fVertResizable) {
        if (r.vert.min == r.vert.max)
            flags |= B_NOT_V_RESIZABLE;
        else
            flags &= ~uint32(B_NOT_V_RESIZABLE);
    }
    if (flags != Flags())
        SetFlags(flags);
}

bool Window::RemoveObject(Object* object)
{
    if (object == nullptr || object != fRoot)
        return false;
    RemoveChild(object->GetView());
    fRoot = nullptr;
    return true;
}

void Window::ReLayout()
{
    // Nothing to lay out without a root.
    if (fRoot == nullptr)
        return;
    MinMax2 r = fRoot->GetMinMaxSize();
    _SetLimits(r);
    _SetResizeFlags(r);

    BRect bounds = Bounds();
    float w = bounds.Width() + 1;
    float h = bounds.Height() + 1;
    if (r.horz.min <= w && w <= r.horz.max && r.vert.min <= h && h <= r.vert.max) {
        fRoot->SetSize(bounds);
        return;
    }

    _ClampSize(r, &w, &h);
    // Notifications of sizes the window is about to leave would lay the
    // root out at a stale size first.
    BMessageQueue* queue = MessageQueue();
    if (queue != nullptr) {
        queue->Lock();
        while (BMessage* stale = queue->FindMessage(uint32(B_WINDOW_RESIZED), 0)) {
            if (!queue->RemoveMessage(stale))
                break;
            delete stale;
        }
        queue->Unlock();
    }
    // The root is laid out when the new size is reported (FrameResized).
    ResizeTo(w - 1, h - 1);
}

void Window::FrameResized(float width, float height)
{
    DisableUpdates();
    BeginViewTransaction();
    if (fRoot != nullptr)
        fRoot->SetSize(Bounds());
    EndViewTransaction();
    EnableUpdates();
}

} // namespace lyt
