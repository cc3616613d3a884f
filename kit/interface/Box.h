// BBox: a group frame with an optional label (a text or any view) at its
// top left, drawn over the border.
#pragma once

#include <String.h>
#include <View.h>

class BBox : public BView
{
public:
    BBox(BRect frame, const char* name = NULL, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
         uint32 flags = B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP,
         border_style border = B_FANCY_BORDER);
    ~BBox() override;

    // A text label replaces a label view (which is deleted) and the other
    // way round. NULL removes the label.
    void SetLabel(const char* label);
    // The box adds the view as its child and sets its frame (its preferred
    // size, at the top left over the border).
    status_t SetLabel(BView* viewLabel);
    const char* Label() const; // NULL without a text label
    BView* LabelView() const { return fLabelView; }
    virtual void SetBorder(border_style border);
    border_style Border() const { return fBorder; }
    // The area inside the border, below the label.
    BRect InnerFrame();
    // The y of the border's top line.
    float TopBorderOffset();

    void AttachedToWindow() override;
    void SetViewColor(rgb_color color) override;
    using BView::SetViewColor;
    void Draw(BRect updateRect) override;
    void FrameResized(float width, float height) override;
    void GetPreferredSize(float* width, float* height) override;
    void SetFont(const BFont* font, uint32 mask = B_FONT_ALL) override;

private:
    float _LabelHeight();
    void _PlaceLabelView();

    BString fLabel;
    bool fHasLabel = false;
    BView* fLabelView = NULL;
    border_style fBorder;
    bool fViewColorSet = false;
};
