// The main window's size and how its views share it: the frame shown at its
// own size when the screen has room, the whole layout scaled down into the
// work area when it has not, and whatever size the user gives the window,
// the image views keeping the proportions of that natural layout.
#include "QVWin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <Font.h>
#include <InputEvents.h>
#include <Message.h>
#include <Screen.h>

#include "LoadView.h"
#include "MiniSlider.h"
#include "LytGroup.h"
#include "SelectionBitmapView.h"
#include "Settings_.h"
#include "WindowSize.h"

namespace {

// The smallest the image view gets (the difference image half of it): the
// frame stays recognisable and every control keeps its room.
const float kMinImageWidth = 160;
const float kMinImageHeight = 120;

lyt::Object* LayoutParent(BView* view)
{
    return view != NULL ? dynamic_cast<lyt::Object*>(view->Parent()) : NULL;
}

} // namespace

BRect QVWin::_WorkArea() const { return BScreen(B_MAIN_SCREEN_ID).WorkArea(); }

void QVWin::_FitLayoutToFrame(int32 width, int32 height)
{
    // The views' containers, as GuiMain built them.
    lyt::Object* imageFrame = LayoutParent(fBitmapView);
    lyt::Object* deltaFrame = LayoutParent(fDeltaView);
    lyt::Object* graphFrame = LayoutParent(LayoutParent(fLoadView)->GetView());
    lyt::Group* mainRow = dynamic_cast<lyt::Group*>(LayoutParent(imageFrame->GetView()));
    lyt::Group* column = dynamic_cast<lyt::Group*>(LayoutParent(deltaFrame->GetView()));

    // The natural layout: the frame at its own size, the difference image
    // at half of it.
    fBitmapView->ForceWidth((float)width);
    fBitmapView->ForceHeight((float)height);
    fDeltaView->ForceWidth((float)(width / 2));
    fDeltaView->ForceHeight((float)(height / 2));
    lyt::MinMax2 natural = fNormalGui->GetMinMaxSize();
    // A layout a little wider than the screen: the difference image gives up
    // the room (down to half its width), so that the frame keeps its own
    // size rather than being filtered down by a few per cent, which blurs it
    // and costs a scaled draw of the whole frame.
    BPoint room = window_size::Room(_WorkArea());
    float over = natural.horz.min - room.x;
    if (over > 0 && natural.vert.min <= room.y) {
        float deltaW = std::floor(width / 2 - over);
        if (deltaW >=
            std::max(std::floor(width / 4.0f), std::floor(kit::scaled(kMinImageWidth) / 2))) {
            fDeltaView->ForceWidth(deltaW);
            fDeltaView->ForceHeight(std::floor(deltaW * height / width));
            lyt::MinMax2 narrower = fNormalGui->GetMinMaxSize();
            if (narrower.horz.min <= room.x && narrower.vert.min <= room.y) {
                natural = narrower;
            } else {
                fDeltaView->ForceWidth((float)(width / 2));
                fDeltaView->ForceHeight((float)(height / 2));
            }
        }
    }
    lyt::MinMax2 nImage, nColumn, nDelta;
    mainRow->GetChildRoom(imageFrame, &nImage);
    mainRow->GetChildRoom(column, &nColumn);
    column->GetChildRoom(deltaFrame, &nDelta);
    // The column gets the row's whole height; the graph the rest of it.
    float columnHeight = mainRow->GetMinMaxSize().vert.min;
    fNaturalSize = BPoint(natural.horz.min, natural.vert.min);

    // From a small picture up to any size.
    float minW = std::min((float)width, kit::scaled(kMinImageWidth));
    float minH = std::min((float)height, kit::scaled(kMinImageHeight));
    fBitmapView->ForceWidth(lyt::MinMax1(minW, 10000));
    fBitmapView->ForceHeight(lyt::MinMax1(minH, 10000));
    fDeltaView->ForceWidth(lyt::MinMax1(std::floor(minW / 2), 10000));
    fDeltaView->ForceHeight(lyt::MinMax1(std::floor(minH / 2), 10000));
    lyt::MinMax2 mImage, mColumn, mDelta, mGraph;
    mainRow->GetChildRoom(imageFrame, &mImage);
    mainRow->GetChildRoom(column, &mColumn);
    column->GetChildRoom(deltaFrame, &mDelta);
    column->GetChildRoom(graphFrame, &mGraph);

    // Beyond their minimums the parts grow as they differ in the natural
    // layout: at its size it comes back exactly, and a larger or smaller
    // window scales it evenly.
    auto share = [](float natural, float minimum) { return std::max(1.0f, natural - minimum); };
    mainRow->SetWeight(imageFrame, share(nImage.horz.min, mImage.horz.min));
    mainRow->SetWeight(column, share(nColumn.horz.min, mColumn.horz.min));
    column->SetWeight(deltaFrame, share(nDelta.vert.min, mDelta.vert.min));
    column->SetWeight(graphFrame, share(columnHeight - nDelta.vert.min, mGraph.vert.min));

    if (fFullScreen != 0) {
        // Laid out when the normal layout comes back.
        return;
    }
    if (fUserSized) {
        ReLayout();
        return;
    }
    lyt::MinMax2 least = fNormalGui->GetMinMaxSize();
    _ResizeContent(window_size::Fit(fNaturalSize, BPoint(least.horz.min, least.vert.min),
                                    _WorkArea()));
}

void QVWin::_ResizeContent(BPoint size)
{
    fRequestedSize = size;
    // The limits first, so that the size asked for lies within them.
    ReLayout();
    ResizeTo(size.x - 1, size.y - 1);
}

void QVWin::_FirstSize()
{
    _FitLayoutToFrame(fImageWidth, fImageHeight);
    BPoint kept = fSettings->GetPoint("winsize");
    if (kept.x > 0 && kept.y > 0) {
        fUserSized = true;
        lyt::MinMax2 least = fNormalGui->GetMinMaxSize();
        _ResizeContent(
            window_size::Fit(kept, BPoint(least.horz.min, least.vert.min), _WorkArea()));
    }
}

void QVWin::_KeepSize()
{
    BPoint size = fFullScreen != 0 ? fNormalSize : BPoint(Bounds().Width() + 1, Bounds().Height() + 1);
    if (fUserSized)
        fSettings->SetPoint("winsize", size, true);
}

void QVWin::FrameResized(float width, float height)
{
    lyt::Window::FrameResized(width, height);
    if (fFullScreen != 0)
        return;
    // A size the program did not ask for came from the user or the window
    // manager (a drag, a maximise): from now on it is theirs to keep.
    BMessage* message = CurrentMessage();
    kit::GeometryInput change;
    bool native = message != NULL && kit::read_resized(*message, &change) && change.native;
    BPoint size(width + 1, height + 1);
    if (native && size != fRequestedSize)
        fUserSized = true;
    fNormalSize = size;
}

void QVWin::_ShowSliderValues()
{
    // What each slider sets, as the settings hold it: the threshold is the
    // position times the scale, the scale the position over 256.
    LoadView* graph = fLoadView;
    vesk::Settings* settings = fSettings;
    fRefSlider->SetValueShower([graph](const char* text) { graph->SetNote(0, text); },
                               [settings](int32 value) {
                                   char text[48];
                                   snprintf(text, sizeof text, "threshold %.2f",
                                            settings->GetFloat("scalevalue") * value / 256.0);
                                   return BString(text);
                               });
    fScaleSlider->SetValueShower([graph](const char* text) { graph->SetNote(1, text); },
                                 [](int32 value) {
                                     char text[48];
                                     snprintf(text, sizeof text, "scale %.2f", value / 256.0);
                                     return BString(text);
                                 });
}
