// A narrow vertical slider: a black strip with a small arrow marking the
// value, the highest value at the top. Every press, move and release while
// tracking sends the control's message with "be:value". Tab reaches it; the
// arrow keys and Page Up/Down move it, sending the message for each step.
#pragma once

#include <functional>

#include <Bitmap.h>
#include <Control.h>
#include <String.h>

#include "LytCore.h"

extern const uint8 gLeftArrowGfx[42];
extern const uint8 gRightArrowGfx[42];

class MiniSlider : public BControl, public lyt::Object {
public:
    enum look_t { LEFT_ARROW = 0, RIGHT_ARROW = 1, WIDE = 2 };

    MiniSlider(BMessage* message, look_t look, long min, long max);
    ~MiniSlider() override;

    void AttachedToWindow() override;
    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseUp(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* drag) override;
    void SetValue(int32 value) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void MakeFocus(bool focus = true) override;
    lyt::MinMax2 GetMinMaxSize() override;

    long PosToVal(BPoint where) const;

    // Somewhere to show the value while the slider is hovered, dragged or
    // has the keyboard: show gets the text of format(Value()), or NULL when
    // the value is to go away.
    void SetValueShower(std::function<void(const char*)> show,
                        std::function<BString(int32)> format);
    bool ValueShown() const { return fShown; }

private:
    void _Step(int32 delta);
    void _UpdateShown();

    std::function<void(const char*)> fShow;
    std::function<BString(int32)> fFormat;
    bool fHovered = false;
    bool fShown = false;
    look_t fLook;
    BBitmap* fArrow;
    bool fTracking;
    int32 fMin;
    int32 fMax;
};
