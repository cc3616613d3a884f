// Small layout objects for the tests: a leaf with a range chosen by the
// test that counts how often it is placed, and a view that records the
// clicks it is handed.
#pragma once

#include <vector>

#include <View.h>

#include "LytCore.h"

namespace lyttest
{

class Leaf : public BView, public lyt::Object
{
public:
    explicit Leaf(const lyt::MinMax2& range = lyt::MinMax2(0, 10000, 0, 10000))
        : BView(BRect(0, 0, 0, 0), "leaf", 0, 0), Object(this), fRange(range)
    {
    }
    lyt::MinMax2 GetMinMaxSize() override { return fRange; }
    void SetSize(const BRect& frame) override
    {
        fSetSizeCalls++;
        fLastFrame = frame;
        Object::SetSize(frame);
    }

    lyt::MinMax2 fRange;
    int fSetSizeCalls = 0;
    BRect fLastFrame;
};

class ClickRecorder : public BView
{
public:
    ClickRecorder() : BView(BRect(0, 0, 299, 299), "recorder", 0, 0) {}
    void MouseDown(BPoint where) override { fDowns.push_back(where); }
    void MouseUp(BPoint where) override { fUps.push_back(where); }
    std::vector<BPoint> fDowns;
    std::vector<BPoint> fUps;
};

// Frame in the parent's coordinates with inclusive edges, as the layout
// hands it out.
inline bool FrameIs(BView* v, float l, float t, float r, float b)
{
    BRect f = v->Frame();
    return f.left == l && f.top == t && f.right == r && f.bottom == b;
}

} // namespace lyttest
