/*
 * Draws one line of text and limits redrawing to the part that changes. SetText() measures the old
 * and the new text with _TextRect() and invalidates both places, so _TextRect() and Draw() must
 * position the text by the same rules. The background follows the parent's on attaching, until
 * SetViewColor() marks it as chosen.
 */
#include "StringView.h"

#include <cmath>

#include "ControlLook.h"

BStringView::BStringView(BRect frame, const char* name, const char* text, uint32 resizingMode,
                         uint32 flags)
    : BView(frame, name, resizingMode, flags), fText(text != NULL ? text : "")
{
    // Calls the base class by name, so that fViewColorSet stays false and AttachedToWindow() may
    // still take the parent's colour.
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
    // An unchanged text costs no redraw; NULL counts as an empty text.
    if (next == fText)
        return;
    // Only where the old text or the new one is drawn changes: a status
    // line across the window redraws the width of its texts, not its whole
    // length, for each message.
    BRect changed = _TextRect(fText);
    fText = next;
    BRect now = _TextRect(fText);
    // An empty text has an invalid rectangle, which must stay out of the union: its corner values
    // would stretch the area towards the origin.
    if (!changed.IsValid())
        changed = now;
    else if (now.IsValid())
        changed = changed | now;
    if (changed.IsValid())
        Invalidate(changed);
}

BRect BStringView::_TextRect(const BString& text)
{
    if (text.IsEmpty())
        return BRect();
    BRect r = Bounds();
    // Rounded up to cover the last partial pixel. In bounds 0 to 99, a right-aligned text 30.4
    // wide counts as 31: x is 69, and the result runs from 66 to 99 after clipping.
    float width = std::ceil(StringWidth(text.String()));
    float x = r.left;
    if (fAlign == B_ALIGN_RIGHT)
        x = r.right + 1 - width;
    else if (fAlign == B_ALIGN_CENTER)
        x = std::floor(r.left + (r.Width() + 1 - width) / 2);
    const float bleed = 3;
    return BRect(std::floor(x) - bleed, r.top, std::floor(x) + width + bleed, r.bottom) & r;
}

void BStringView::SetAlignment(alignment flag)
{
    if (flag == fAlign)
        return;
    // The text moves, so its old and new places both need drawing; the whole view covers them.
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
    // The + 1 turns the inclusive bounds into a pixel width: 0 to 99 is 100 wide, so a text of
    // width 30 starts at 70.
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
    // Sizes here are one less than the pixel count, as with BRect::Width(): 31 pixels give 30.
    // Without the max, an empty text would give -1.
    if (width != NULL)
        *width = std::max(0.0f, w - 1);
    if (height != NULL)
        *height = h - 1;
}
