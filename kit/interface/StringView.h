// BStringView: one line of text drawn in the view's high colour.
#pragma once

#include <String.h>
#include <View.h>

class BStringView : public BView
{
public:
    BStringView(BRect frame, const char* name, const char* text,
                uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW);
    ~BStringView() override;

    void SetText(const char* text);
    const char* Text() const { return fText.String(); }
    void SetAlignment(alignment flag);
    alignment Alignment() const { return fAlign; }

    // Takes the parent's view colour unless one was set.
    void AttachedToWindow() override;
    void SetViewColor(rgb_color color) override;
    using BView::SetViewColor;
    void Draw(BRect updateRect) override;
    // The text's width and the font's height.
    void GetPreferredSize(float* width, float* height) override;
    void SetFont(const BFont* font, uint32 mask = B_FONT_ALL) override;

private:
    // Where text is drawn, in view coordinates, with room for the pixels a
    // glyph's edges reach beyond its advance.
    BRect _TextRect(const BString& text);

    BString fText;
    alignment fAlign = B_ALIGN_LEFT;
    bool fViewColorSet = false;
};
