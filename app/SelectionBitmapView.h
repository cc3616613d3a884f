// Shows one bitmap scaled to fit the view with its aspect kept (black bars
// fill the rest), or only its zoom rectangle, and lets the user drag a selection over it. The selection lives in the
// bitmap's pixel grid, so it survives resizes and new frames of the same
// size; four one-pixel child views draw its outline as marching ants.
#pragma once

#include <Bitmap.h>
#include <View.h>

#include "AutoPtr.h"
#include "LytCore.h"

class PictureFit;

class SelectionBitmapView : public BView, public lyt::Object {
public:
    class SelectView : public BView {
    public:
        SelectView();
        ~SelectView() override;
        void AttachedToWindow() override;
        void MouseDown(BPoint where) override;
        void MouseUp(BPoint where) override;
        void MouseMoved(BPoint where, uint32 transit, const BMessage* drag) override;
        void Pulse() override;

    private:
        int32 fPhase;
        BBitmap* fPattern;
    };

    explicit SelectionBitmapView(bool selectable);
    ~SelectionBitmapView() override;

    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseUp(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* drag) override;
    void FrameResized(float width, float height) override;
    lyt::MinMax2 GetMinMaxSize() override;

    void SetBitmap(vesk::AutoPtr<BBitmap> bitmap);
    vesk::AutoPtr<BBitmap> GetBitmap() const { return fBitmap; }
    void SetZoomRect(const BRect& rect);
    BRect GetSelectionRect() const;
    void SetSelectionRect(const BRect& rect);
    void ClearSelectionRect();
    BRect MakeSelectionRect() const;
    void ClampSelectionRect();
    void DrawSelection();

private:
    BPoint _ToGrid(BPoint where) const;
    // Where the picture shown (the zoom rectangle or the whole bitmap) lies.
    PictureFit _Fit() const;

    vesk::AutoPtr<BBitmap> fBitmap;

public:
    // The source rectangle in bitmap coordinates; invalid shows the whole
    // bitmap. The main window reads it to know whether the view is zoomed.
    BRect fZoomRect;

private:
    bool fSelectable;
    bool fTracking;
    BPoint fSelStart;
    BPoint fSelEnd;
    SelectView* fEdges[4]; // left, right, top, bottom
};
