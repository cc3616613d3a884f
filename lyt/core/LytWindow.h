// A platform window that is also the root of a layout: it keeps its size
// limits and size in step with its root object's range and lays the root
// out whenever it changes size or a layout is requested.
#pragma once

#include <Window.h>

#include "LytCore.h"

namespace lyt
{

class Window : public BWindow, public Root
{
public:
    Window(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
           uint32 workspace = B_CURRENT_WORKSPACE);
    ~Window() override;

    // Makes object the root: size limits, resize flags and size follow
    // its range, then it is laid out at the window's bounds.
    void AddObject(Object* object);
    // Detaches the root (not deleted, limits and size unchanged); false for
    // anything else.
    bool RemoveObject(Object* object);

    void ReLayout() override;
    void FrameResized(float width, float height) override;

protected:
    Object* fRoot;
    bool fHorzResizable;
    bool fVertResizable;

private:
    void _SetLimits(const MinMax2& r);
    void _SetResizeFlags(const MinMax2& r);
    void _ClampSize(const MinMax2& r, float* w, float* h) const;
};

} // namespace lyt
