// The change graph: one pixel column per value (two on a 2x screen, where
// every line is two pixels thick too), newest at the right edge, bars over
// a black background with a square grid, the threshold line and the upper
// limit's line. A column that raised an alarm is drawn red with a
// tick at the top; one above the upper limit (a whole-scene change that
// became the reference) has a blue tick.
#pragma once

#include <String.h>
#include <View.h>

#include "LytCore.h"

class LoadView : public BView, public lyt::Object
{
public:
    LoadView();
    ~LoadView() override;

    void Draw(BRect updateRect) override;
    void FrameResized(float width, float height) override;
    lyt::MinMax2 GetMinMaxSize() override;

    enum Mark : uint8 { kNoMark = 0, kAlarmMark = 1, kWholeSceneMark = 2 };
    void AddValue(float value, uint8 mark = kNoMark);
    void SetScale(float scale);
    void SetRefValue(float value);
    // The upper limit's line; 0 (or less) draws none.
    void SetUpperValue(float value);
    void ResizeHistory(int count);
    // A short text in the graph's top left (side 0) or top right (side 1)
    // corner, drawn over the values; NULL or "" removes it. The sliders show
    // their values here.
    void SetNote(int side, const char* text);
    const char* Note(int side) const { return fNote[side & 1].String(); }

    // For tests: the value shown k columns left of the newest.
    float HistoryAt(int32 k) const { return k >= 0 && k < fHistSize ? fHist[k] : 0; }
    uint8 MarkAt(int32 k) const { return k >= 0 && k < fHistSize ? fMarks[k] : 0; }
    float UpperValue() const { return fUpperValue; }
    int32 HistorySize() const { return fHistSize; }
    int32 ValueCount() const { return fValueCount; }

private:
    static int32 _Pixel();
    BRect _NoteRect(int side) const;
    void _DrawNotes(BRect update);

    BString fNote[2];
    float fRefValue;
    float fUpperValue = 0;
    float fScale;
    int32 fValueCount;
    int32 fHistSize;
    float* fHist;
    uint8* fMarks = NULL;
};
