// A bevelled border around one child, which fills the whole inside.
#pragma once

#include <View.h>

#include "LytGroup.h"

namespace lyt
{

class Frame : public PassesClicks<BView>, public Group
{
public:
    // Border thickness: 1 for styles 0 and 1, 2 for 2 to 5 (4 and 5 draw
    // nothing), 5 for any other value (drawn as nothing).
    enum style : int {
        SUNKEN = 0,      // one sunken ring
        RAISED = 1,      // one raised ring
        SUNKEN_WELL = 2, // two rings, a sunken well
        RAISED_WELL = 3, // two rings, raised
    };

    explicit Frame(style s);
    ~Frame() override;

    float GetBorderSize() const;
    MinMax2 GetMinMaxSize() override;
    void SetSize(const BRect& frame) override;
    void AttachedToWindow() override;
    void Draw(BRect updateRect) override;

protected:
    // Four lines of the current line array around r.
    void DrawBorder(const rgb_color& topLeft, const rgb_color& bottomRight, const BRect& r);

    style fStyle;
    rgb_color fColors[6];
};

} // namespace lyt
