// The layout participants. A concrete layout class derives from a BView
// class first and from lyt::Object (or lyt::Group) second and passes
// itself as the view; lyt::Root is the top of a layout (lyt::Window).
#pragma once

#include <Point.h>
#include <Rect.h>

#include "LytMinMax.h"
#include "LytSettings.h"

class BView;

namespace lyt
{

class Root : public Settings
{
public:
    ~Root() override;
    const Settings* GetParentSettings() const override;
    // Lays out the whole layout again.
    virtual void ReLayout() = 0;
};

class Object : public Settings
{
public:
    explicit Object(BView* view);
    ~Object() override;

    // The nearest enclosing layout object or window (never this object).
    const Settings* GetParentSettings() const override;
    // Climbs to the layout window, which lays out everything.
    virtual void ReLayout();
    // Places the view at frame, in the parent's coordinates with inclusive
    // edges; containers then place their children.
    virtual void SetSize(const BRect& frame);
    // The natural range in pixel counts, without forced bounds or insets,
    // computed afresh at every call.
    virtual MinMax2 GetMinMaxSize() = 0;

    BView* GetView() const { return fView; }
    void ReLayoutParent();
    // True while the message being handled is a click with Shift held.
    bool SendMouseEventToParent() const;

private:
    BView* fView;
};

// Hands a click to view's parent in the parent's coordinates; nothing
// without a parent. Containers, labels and lines are transparent to clicks.
void PassMouseDownToParent(BView* view, BPoint where);
void PassMouseUpToParent(BView* view, BPoint where);

// A view class (BView, or a kit view such as ::BBox) whose presses and
// releases go to its parent: the base of the containers and decorations.
template <class View> class PassesClicks : public View
{
public:
    using View::View;
    void MouseDown(BPoint where) override { PassMouseDownToParent(this, where); }
    void MouseUp(BPoint where) override { PassMouseUpToParent(this, where); }
};

} // namespace lyt
