/*
 * Ties layout objects to the view tree. Settings lookups and layout requests climb from a view
 * through its parents and end at the window, while SetSize carries a computed frame back down to
 * the view. A request passes from one enclosing object to the next until a Root takes it, so an
 * object that overrides ReLayout can stop the climb.
 */
#include "LytCore.h"

#include <cstdio>

#include <InterfaceDefs.h>
#include <Looper.h>
#include <Message.h>
#include <View.h>
#include <Window.h>

namespace lyt
{

void MinMax2::PrintToStream() const
{
    printf("MinMax2(horz:%.1f-%.1f vert:%.1f-%.1f)\n", horz.min, horz.max, vert.min, vert.max);
}

Root::~Root() {}

const Settings* Root::GetParentSettings() const
{
    return nullptr;
}

Object::Object(BView* view) : fView(view) {}

Object::~Object() {}

const Settings* Object::GetParentSettings() const
{
    // Views that are not layout objects are skipped; the window's settings
    // are the defaults of everything in it.
    for (BView* v = fView->Parent(); v != nullptr; v = v->Parent()) {
        // This casts sideways from the view to its Settings base, so it succeeds only for classes
        // that derive from both.
        if (const Settings* s = dynamic_cast<const Settings*>(v))
            return s;
    }
    return dynamic_cast<const Settings*>(fView->Window());
}

void Object::ReLayout()
{
    ReLayoutParent();
}

void Object::ReLayoutParent()
{
    for (BView* v = fView->Parent(); v != nullptr; v = v->Parent()) {
        if (Object* o = dynamic_cast<Object*>(v)) {
            o->ReLayout();
            return;
        }
        if (Root* r = dynamic_cast<Root*>(v)) {
            r->ReLayout();
            return;
        }
    }
    // A window is not a view, so the climb above never meets it. For a view outside any window,
    // Window() is null, the cast yields null and the request ends as a message.
    if (Root* r = dynamic_cast<Root*>(fView->Window())) {
        r->ReLayout();
        return;
    }
    fprintf(stderr, "ReLayoutParent: could not find parent\n");
}

void Object::SetSize(const BRect& frame)
{
    BRect old = fView->Frame();
    if (old.left == frame.left && old.top == frame.top && old.right == frame.right &&
        old.bottom == frame.bottom)
        return;
    fView->MoveTo(frame.left, frame.top);
    // Differences of inclusive edges, as ResizeTo expects: 100 pixels from 0 to 99 give 99.
    float w = frame.right - frame.left;
    float h = frame.bottom - frame.top;
    // A move alone never resizes: a resize costs the view a redraw.
    if (w != old.right - old.left || h != old.bottom - old.top)
        fView->ResizeTo(w, h);
}

bool Object::SendMouseEventToParent() const
{
    if (fView->Parent() == nullptr)
        return false;
    BWindow* window = fView->Window();
    if (window == nullptr)
        return false;
    BMessage* message = window->CurrentMessage();
    // There is no current message outside message handling; the answer is then false.
    if (message == nullptr)
        return false;
    int32 modifiers = 0;
    if (message->FindInt32("modifiers", &modifiers) != B_OK)
        return false;
    return (modifiers & B_SHIFT_KEY) != 0;
}

void PassMouseDownToParent(BView* view, BPoint where)
{
    if (BView* parent = view->Parent())
        parent->MouseDown(view->ConvertToParent(where));
}

void PassMouseUpToParent(BView* view, BPoint where)
{
    if (BView* parent = view->Parent())
        parent->MouseUp(view->ConvertToParent(where));
}

} // namespace lyt
