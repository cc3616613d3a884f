#include "StringView.h"

#include <cmath>

#include "ControlLook.h"

BStringView::BStringView(BRect frame, const char* name, const char* text, uint32 resizingMode,
                         uint32 flags)
    : BView(frame, name, resizingMode, flags), fText(text != NULL ? text : "")
{
    BView::SetViewColor(kit::look::Panel());
    SetLowColor(kit::look::Panel());
    SetHighColor(ui_color(B_PANEL_TEXT_COLOR));
}

BStringView::~BStringView() {}

void BStringView::AttachedToWindow()
{
    if (!fViewColorSet && Parent() != NULL && Parent()->ViewColor() != B_TRANSPARENT_COLOR) {
        BView::SetViewColor(Parent()->ViewColor());
        SetLowColor(Parent()->ViewColor());
    }
}

void BStringView::SetViewColor(rgb_color color)
{
    fViewColorSet = true;
    BView::SetViewColor(color);
}

void BStringView::SetText(const char* text)
{
    BString next(text != NULL ? text : "");
    if (next == fText)
        return;
    fText = next;
    Invalidate();
}

void BStringView::SetAlignment(alignment flag)
{
    if (flag == fAlign)
        return;
    fAlign = flag;
    Invalidate();
}

void BStringView::SetFont(const BFont* font, uint32 mask)
{
    BView::SetFont(font, mask);
    Invalidate();
}

void BStringView::Draw(BRect)
{
    if (fText.IsEmpty())
        return;
    BRect r = Bounds();
    float width = StringWidth(fText.String());
    float x = r.left;
    if (fAlign == B_ALIGN_RIGHT)
        x = r.right + 1 - width;
    else if (fAlign == B_ALIGN_CENTER)
        x = std::floor(r.left + (r.Width() + 1 - width) / 2);
    // High colour as the caller set it: the text's colour.
    DrawString(fText.String(), BPoint(x, kit::look::CenteredBaseline(this, r)));
}

void BStringView::GetPreferredSize(float* width, float* height)
{
    float w = std::ceil(StringWidth(fText.String()));
    float h = kit::look::LineHeight(this);
    if (width != NULL)
        *width = std::max(0.0f, w - 1);
    if (height != NULL)
        *height = h - 1;
}
