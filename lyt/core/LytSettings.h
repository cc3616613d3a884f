// Layout settings carried by every object, container and window: inner
// insets, a colour and forced size bounds. Values an object does not set
// are looked up through GetParentSettings() and finally in gDefault.
#pragma once

#include <InterfaceDefs.h>

#include "LytMinMax.h"

namespace lyt
{

class Settings
{
public:
    Settings();
    virtual ~Settings();
    virtual const Settings* GetParentSettings() const = 0;

    void SetInner(float v);
    void UnsetInner();
    void SetInnerLeft(float v);
    void SetInnerTop(float v);
    void SetInnerRight(float v);
    void SetInnerBottom(float v);
    void UnsetInnerLeft();
    void UnsetInnerTop();
    void UnsetInnerRight();
    void UnsetInnerBottom();
    float GetInnerLeft() const;
    float GetInnerTop() const;
    float GetInnerRight() const;
    float GetInnerBottom() const;
    // The four inherited insets in one walk up the parents; the same values
    // as the four getters, for containers that need all of them.
    void GetInner(float* left, float* top, float* right, float* bottom) const;

    void SetColor(const rgb_color& color);
    void UnsetColor();
    const rgb_color& GetColor() const;

    void ForceWidth(float w);
    void ForceHeight(float h);
    void ForceWidth(const MinMax1& r);
    void ForceHeight(const MinMax1& r);
    void ForceSize(const MinMax2& r);
    const MinMax2& GetForcedSize() const { return fForcedSize; }
    float ForcedClipHorz(float x) const;
    float ForcedClipVert(float x) const;
    MinMax1 ForcedClipHorz(const MinMax1& r) const;
    MinMax1 ForcedClipVert(const MinMax1& r) const;
    MinMax2 ForcedClip(const MinMax2& r) const;

    bool fColorSet;
    rgb_color fColor;
    // When true, a container holding this object surrounds it with the
    // object's inner insets. Set directly; there are no accessors.
    bool fUseInner;
    bool fInnerLeftSet;
    bool fInnerTopSet;
    bool fInnerRightSet;
    bool fInnerBottomSet;
    float fInnerLeft;
    float fInnerTop;
    float fInnerRight;
    float fInnerBottom;
    bool fForceMinWidth;
    bool fForceMaxWidth;
    bool fForceMinHeight;
    bool fForceMaxHeight;
    MinMax2 fForcedSize;
};

// The end of every lookup: panel colour, insets of 4, nothing forced.
class DefaultSettings : public Settings
{
public:
    DefaultSettings();
    ~DefaultSettings() override;
    const Settings* GetParentSettings() const override;
};

extern DefaultSettings gDefault;

} // namespace lyt
