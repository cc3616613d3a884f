/*
 * Holds the values a layout tree inherits, four insets and a colour, each with a flag that tells
 * whether this object sets it, plus forced size ranges. A getter walks from the object through
 * GetParentSettings() until it meets a set flag and ends at gDefault, so a value set on a parent
 * reaches the objects below that set none of their own. The forced ranges are not inherited: the
 * ForcedClip methods read this object's only.
 */
#include "LytSettings.h"

#include "LytAssert.h"

namespace lyt
{

// The end of a lookup whose chain sets nothing. Its values may change at run time, as the Window
// constructor does for the interface scale; later lookups read them anew.
DefaultSettings gDefault;

Settings::Settings()
    : fColorSet(false), fColor(), fUseInner(true), fInnerLeftSet(false), fInnerTopSet(false),
      fInnerRightSet(false), fInnerBottomSet(false), fInnerLeft(0), fInnerTop(0), fInnerRight(0),
      fInnerBottom(0), fForceMinWidth(false), fForceMaxWidth(false), fForceMinHeight(false),
      fForceMaxHeight(false), fForcedSize(0, 0, 0, 0)
{
    fColor.red = fColor.green = fColor.blue = fColor.alpha = 0;
}

Settings::~Settings() {}

void Settings::SetInner(float v)
{
    SetInnerLeft(v);
    SetInnerTop(v);
    SetInnerRight(v);
    SetInnerBottom(v);
}

void Settings::UnsetInner()
{
    // The stored numbers stay, but the getters pass over them while the flags are false, so the
    // inherited insets show again.
    fInnerLeftSet = fInnerTopSet = fInnerRightSet = fInnerBottomSet = false;
}

void Settings::SetInnerLeft(float v)
{
    fInnerLeft = v;
    fInnerLeftSet = true;
}

void Settings::SetInnerTop(float v)
{
    fInnerTop = v;
    fInnerTopSet = true;
}

void Settings::SetInnerRight(float v)
{
    fInnerRight = v;
    fInnerRightSet = true;
}

void Settings::SetInnerBottom(float v)
{
    fInnerBottom = v;
    fInnerBottomSet = true;
}

void Settings::UnsetInnerLeft()
{
    fInnerLeftSet = false;
}
void Settings::UnsetInnerTop()
{
    fInnerTopSet = false;
}
void Settings::UnsetInnerRight()
{
    fInnerRightSet = false;
}
void Settings::UnsetInnerBottom()
{
    fInnerBottomSet = false;
}

// Nothing is cached: a container's insets may change between two passes.
#define LYT_INHERITED(flag, value)                                                                 \
    for (const Settings* s = this;;) {                                                             \
        if (s->flag)                                                                               \
            return s->value;                                                                       \
        s = s->GetParentSettings();                                                                \
        if (s == nullptr)                                                                          \
            return gDefault.value;                                                                 \
    }

// With no left inset here, 8 on the parent and 4 on gDefault, this returns 8. An explicit 0 counts
// as set and ends the walk too.
float Settings::GetInnerLeft() const
{
    LYT_INHERITED(fInnerLeftSet, fInnerLeft)
}
float Settings::GetInnerTop() const
{
    LYT_INHERITED(fInnerTopSet, fInnerTop)
}
float Settings::GetInnerRight() const
{
    LYT_INHERITED(fInnerRightSet, fInnerRight)
}
float Settings::GetInnerBottom() const
{
    LYT_INHERITED(fInnerBottomSet, fInnerBottom)
}
// The reference points into the object that supplied the colour (this one, an ancestor or
// gDefault), so it must not outlive that object, and it shows a later SetColor there.
const rgb_color& Settings::GetColor() const
{
    LYT_INHERITED(fColorSet, fColor)
}

#undef LYT_INHERITED

// Resolves the four sides in one walk; each comes from the nearest object that sets it, so they
// may stem from different ancestors. All four pointers are written and must not be null.
void Settings::GetInner(float* left, float* top, float* right, float* bottom) const
{
    bool haveLeft = false, haveTop = false, haveRight = false, haveBottom = false;
    const Settings* s = this;
    while (s != nullptr && !(haveLeft && haveTop && haveRight && haveBottom)) {
        if (!haveLeft && s->fInnerLeftSet) {
            *left = s->fInnerLeft;
            haveLeft = true;
        }
        if (!haveTop && s->fInnerTopSet) {
            *top = s->fInnerTop;
            haveTop = true;
        }
        if (!haveRight && s->fInnerRightSet) {
            *right = s->fInnerRight;
            haveRight = true;
        }
        if (!haveBottom && s->fInnerBottomSet) {
            *bottom = s->fInnerBottom;
            haveBottom = true;
        }
        // Leave before asking for the parent: gDefault has all four sides set by its constructor,
        // and its GetParentSettings() asserts.
        if (haveLeft && haveTop && haveRight && haveBottom)
            break;
        s = s->GetParentSettings();
    }
    if (!haveLeft)
        *left = gDefault.fInnerLeft;
    if (!haveTop)
        *top = gDefault.fInnerTop;
    if (!haveRight)
        *right = gDefault.fInnerRight;
    if (!haveBottom)
        *bottom = gDefault.fInnerBottom;
}

void Settings::SetColor(const rgb_color& color)
{
    fColor = color;
    fColorSet = true;
}

void Settings::UnsetColor()
{
    fColorSet = false;
}

void Settings::ForceWidth(float w)
{
    // Equal ends pin the width: with w = 80, ForcedClipHorz turns both 50 and 200 into 80.
    ForceWidth(MinMax1(w, w));
}
void Settings::ForceHeight(float h)
{
    ForceHeight(MinMax1(h, h));
}

void Settings::ForceWidth(const MinMax1& r)
{
    fForcedSize.horz = r;
    fForceMinWidth = fForceMaxWidth = true;
}

void Settings::ForceHeight(const MinMax1& r)
{
    fForcedSize.vert = r;
    fForceMinHeight = fForceMaxHeight = true;
}

void Settings::ForceSize(const MinMax2& r)
{
    ForceWidth(r.horz);
    ForceHeight(r.vert);
}

float Settings::ForcedClipHorz(float x) const
{
    if (fForceMinWidth && x < fForcedSize.horz.min)
        return fForcedSize.horz.min;
    if (fForceMaxWidth && x > fForcedSize.horz.max)
        return fForcedSize.horz.max;
    return x;
}

float Settings::ForcedClipVert(float x) const
{
    if (fForceMinHeight && x < fForcedSize.vert.min)
        return fForcedSize.vert.min;
    if (fForceMaxHeight && x > fForcedSize.vert.max)
        return fForcedSize.vert.max;
    return x;
}

MinMax1 Settings::ForcedClipHorz(const MinMax1& r) const
{
    // The ends are clipped one by one, so ranges that do not overlap still give a forced result:
    // forced 100..200 turns 0..10000 into 100..200 and 20..50 into 100..100.
    return MinMax1(ForcedClipHorz(r.min), ForcedClipHorz(r.max));
}

MinMax1 Settings::ForcedClipVert(const MinMax1& r) const
{
    return MinMax1(ForcedClipVert(r.min), ForcedClipVert(r.max));
}

MinMax2 Settings::ForcedClip(const MinMax2& r) const
{
    return MinMax2(ForcedClipHorz(r.horz), ForcedClipVert(r.vert));
}

// A further inherited value must be set here too: otherwise lookups would end at whatever
// Settings() left in it, and one started on this object would reach the assertion below.
DefaultSettings::DefaultSettings()
{
    SetColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    SetInner(4.0f);
}

DefaultSettings::~DefaultSettings() {}

const Settings* DefaultSettings::GetParentSettings() const
{
    // Every value is set on the default object, so no lookup gets here.
    AssertionFailed("0", "lyt/core/Settings.cpp", 90,
                    "const class lyt::Settings * lyt::DefaultSettings::GetParentSettings() const");
}

} // namespace lyt
