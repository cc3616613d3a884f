// lyt::BBox: the kit's labelled group box as a container of one child.
// The kit draws the border and the label (a text or a label view).
#pragma once

#include <Box.h>

#include "LytGroup.h"

namespace lyt
{

class BBox : public PassesClicks<::BBox>, public Group
{
public:
    BBox(const char* label, border_style border);
    ~BBox() override;

    // border: the thickness of each side; labelSize: the room the label
    // needs.
    void GetFrameSize(BRect* border, BPoint* labelSize);
    MinMax2 GetMinMaxSize() override;
    void SetSize(const BRect& frame) override;
};

} // namespace lyt
