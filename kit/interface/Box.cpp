/*
 * Draws a frame around a group of views, with a text or a child view as label across its top line.
 * At most one kind of label is set: both SetLabel() methods clear the old one first.
 * _LabelHeight() is the base of the layout; TopBorderOffset(), InnerFrame() and GetPreferredSize()
 * derive from it, and Draw() places the border by that offset. Changes of label, border, font or
 * size invalidate the whole box, since they can move or alter its lines.
 */
#include "Box.h"

#include <cmath>

#include <Font.h>

#include "ControlLook.h"

namespace
{
// The label starts this far from the box's left edge.
const float kLabelIndent = 8;
} // namespace

BBox::BBox(BRect frame, const char* name, uint32 resizingMode, uint32 flags, border_style border)
    : BView(frame, name, resizingMode, flags & ~B_NAVIGABLE_JUMP), fBorder(border)
{
    // B_NAVIGABLE_JUMP marks a group for jumping between groups; the
    // window's Tab would stop at the box itself, which takes no keys.
    BView::SetViewColor(kit::look::Panel());
    SetLowColor(kit::look::Panel());
    SetFont(be_bold_font);
}

BBox::~BBox() {}

void BBox::AttachedToWindow()
{
    // Takes on the parent's colour unless one was set through BBox::SetViewColor(). The
    // constructor and this method call BView's version directly, so their defaults do not count as
    // such a choice and the box can adapt again when attached elsewhere.
    if (!fViewColorSet && Parent() != NULL && Parent()->ViewColor() != B_TRANSPARENT_COLOR) {
        BView::SetViewColor(Parent()->ViewColor());
        SetLowColor(Parent()->ViewColor());
    }
    _PlaceLabelView();
}

void BBox::SetViewColor(rgb_color color)
{
    fViewColorSet = true;
    BView::SetViewColor(color);
}

// The member is cleared before the old label view is removed and deleted, so it never points to a
// dead view. An empty text still counts as a label: it reserves a line's height, though Draw()
// paints no text for it.
void BBox::SetLabel(const char* label)
{
    if (fLabelView != NULL) {
        BView* old = fLabelView;
        fLabelView = NULL;
        old->RemoveSelf();
        delete old;
    }
    fHasLabel = label != NULL;
    fLabel = label != NULL ? label : "";
    Invalidate();
}

status_t BBox::SetLabel(BView* viewLabel)
{
    // Without this check, setting the current label view again would delete it in the call below
    // and then add the dead view.
    if (viewLabel == fLabelView)
        return B_OK;
    // The cast picks the text overload, which removes a label of either kind. The box owns the new
    // view from here on: the next change of label deletes it.
    SetLabel((const char*)NULL);
    if (viewLabel == NULL)
        return B_OK;
    if (viewLabel->Parent() != NULL)
        viewLabel->RemoveSelf();
    fLabelView = viewLabel;
    AddChild(viewLabel);
    _PlaceLabelView();
    Invalidate();
    return B_OK;
}

const char* BBox::Label() const
{
    return fHasLabel ? fLabel.String() : NULL;
}

void BBox::SetBorder(border_style border)
{
    if (border == fBorder)
        return;
    fBorder = border;
    Invalidate();
}

void BBox::SetFont(const BFont* font, uint32 mask)
{
    BView::SetFont(font, mask);
    Invalidate();
}

void BBox::_PlaceLabelView()
{
    if (fLabelView == NULL)
        return;
    float w, h;
    fLabelView->GetPreferredSize(&w, &h);
    fLabelView->ResizeTo(w, h);
    // The view sits at the very top of the box, and TopBorderOffset() moves the border down to the
    // view's middle.
    fLabelView->MoveTo(kit::scaled(kLabelIndent), 0);
}

float BBox::_LabelHeight()
{
    if (fLabelView != NULL)
        return fLabelView->Bounds().Height() + 1;
    if (fHasLabel)
        return kit::look::LineHeight(this);
    return 0;
}

float BBox::TopBorderOffset()
{
    float h = _LabelHeight();
    // Half the label's height: a label 15 pixels high puts the border's top line at y 7, behind
    // the text.
    return h > 0 ? std::floor(h / 2) : 0;
}

BRect BBox::InnerFrame()
{
    BRect r = Bounds();
    float inset =
        (fBorder == B_NO_BORDER ? 0 : (fBorder == B_FANCY_BORDER ? 2 : 1)) * kit::look::Thickness();
    // The taller of label and border wins. With a fancy border, a thickness of 1 and a 15 pixel
    // label this is max(15, 7 + 2) = 15; without a label it is 2.
    float top = std::max(_LabelHeight(), TopBorderOffset() + inset);
    r.left += inset;
    r.right -= inset;
    r.bottom -= inset;
    r.top += top;
    return r;
}

void BBox::FrameResized(float, float)
{
    // The border runs along the edges: redraw all of it.
    Invalidate();
}

void BBox::Draw(BRect)
{
    BRect r = Bounds();
    r.top += TopBorderOffset();
    rgb_color base = ViewColor() == B_TRANSPARENT_COLOR ? kit::look::Panel() : ViewColor();
    if (fBorder == B_FANCY_BORDER) {
        // An etched line: dark, with a light line inside and below it.
        // Each a scaled pixel thick.
        const int32 t = kit::look::Thickness();
        rgb_color dark = tint_color(base, B_DARKEN_2_TINT);
        rgb_color light = tint_color(base, B_LIGHTEN_MAX_TINT);
        // With t = 1 and a frame from 0 to 99, the light rectangle runs from 1 to 99 and the dark
        // one from 0 to 98. Dark comes second so that it stays unbroken where the two cross.
        for (int32 i = 0; i < t; i++) {
            SetHighColor(light);
            StrokeRect(BRect(r.left + t + i, r.top + t + i, r.right - i, r.bottom - i));
            SetHighColor(dark);
            StrokeRect(BRect(r.left + i, r.top + i, r.right - t - i, r.bottom - t - i));
        }
    } else if (fBorder == B_PLAIN_BORDER) {
        SetHighColor(tint_color(base, B_DARKEN_2_TINT));
        for (int32 i = 0; i < kit::look::Thickness(); i++)
            StrokeRect(r.InsetByCopy(i, i));
    }
    if (fHasLabel && !fLabel.IsEmpty()) {
        float lineHeight = kit::look::LineHeight(this);
        float width = std::ceil(StringWidth(fLabel.String()));
        // This patch in the background colour cuts a gap into the border for the text, so it must
        // be painted after the border and before the string.
        BRect behind(kit::scaled(kLabelIndent) - kit::scaled(2), 0,
                     kit::scaled(kLabelIndent) + width + kit::scaled(1), lineHeight - 1);
        SetHighColor(base);
        FillRect(behind);
        SetHighColor(ui_color(B_PANEL_TEXT_COLOR));
        DrawString(fLabel.String(),
                   BPoint(kit::scaled(kLabelIndent), kit::look::CenteredBaseline(this, behind)));
    }
}

void BBox::GetPreferredSize(float* width, float* height)
{
    float w = 0, h = _LabelHeight();
    if (fLabelView != NULL)
        w = kit::scaled(kLabelIndent) * 2 + fLabelView->Bounds().Width() + 1;
    else if (fHasLabel)
        w = kit::scaled(kLabelIndent) * 2 + std::ceil(StringWidth(fLabel.String()));
    // Covers only the label and a small margin; other children are not measured. Results are
    // extents, one less than the pixel count: a 15 pixel label gives 19 pixels and a height of 18.
    h = std::max(h + 4, 8.0f);
    if (width != NULL)
        *width = w - 1;
    if (height != NULL)
        *height = h - 1;
}
