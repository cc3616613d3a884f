// The base of every container: a layout object that records its children
// and how each is placed.
#pragma once

#include <TypedList.h>

#include "LytCore.h"

namespace lyt
{

class Group : public Object
{
public:
    struct childinfo {
        Object* object; // not owned
        // Copy of the child's fUseInner when it was added: the container
        // surrounds the child with its inherited insets when true.
        bool useInner;
        float weight;
        int align; // horizontal code in bits 0-3, vertical in bits 4-7
    };

    explicit Group(BView* view);
    ~Group() override;

    // Appends a child and adds its view as the group view's last child.
    // Nothing is laid out; a group already on screen needs ReLayout().
    // An alignment half of 0 stands for the group's default.
    virtual void AddObject(Object* object, int align = 0, float weight = 1.0f);
    // Affects children added afterwards only.
    void SetDefaultAlign(int align) { fDefaultAlign = align; }
    // Changes how a child shares the room beyond the minimums; nothing is
    // laid out. False when object is not a child.
    bool SetWeight(Object* object, float weight);
    // The room a child takes here (see ChildRange); false when not a child.
    bool GetChildRoom(Object* object, MinMax2* room) const;

protected:
    // The room a child occupies in the container: its range, clipped by its
    // forced bounds, plus its insets when the record says so.
    static MinMax2 ChildRange(const childinfo* child);
    // Aligns the child (with insets) in cell, takes the insets off again and
    // hands the result to the child's SetSize.
    static void PlaceChild(const childinfo* child, const BRect& cell, const MinMax2& range);

    int CountChildInfos() const { return int(fChildren.CountItems()); }
    childinfo* ChildInfoAt(int index) const { return fChildren.ItemAt(index); }

    int fDefaultAlign;
    vesk::List<childinfo> fChildren;
};

} // namespace lyt
