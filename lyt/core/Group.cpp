/*
 * Keeps one record per child and turns it into measurements and positions for the containers built
 * on it. ChildRange reports the room a child needs, insets included; a container picks a cell from
 * that, and PlaceChild must get the same range to undo the insets correctly.
 */
#include "LytGroup.h"

#include <View.h>

#include "LytUtils.h"

namespace lyt
{

Group::Group(BView* view) : Object(view), fDefaultAlign(0x22) {}

Group::~Group()
{
    // The child objects are child views of the group's view and go with it.
    for (int i = 0; i < CountChildInfos(); i++)
        delete ChildInfoAt(i);
}

void Group::AddObject(Object* object, int align, float weight)
{
    childinfo* info = new childinfo;
    info->object = object;
    info->useInner = object->fUseInner;
    info->weight = weight;
    // Each half falls back on its own: align 0x01 with default 0x22 becomes 0x21.
    int horz = (align & 0xF) != 0 ? (align & 0xF) : (fDefaultAlign & 0xF);
    int vert = (align & 0xF0) != 0 ? (align & 0xF0) : (fDefaultAlign & 0xF0);
    info->align = horz | vert;
    fChildren.AddItem(info);
    GetView()->AddChild(object->GetView(), nullptr);
}

bool Group::SetWeight(Object* object, float weight)
{
    for (int i = 0; i < CountChildInfos(); i++)
        if (ChildInfoAt(i)->object == object) {
            ChildInfoAt(i)->weight = weight;
            return true;
        }
    return false;
}

bool Group::GetChildRoom(Object* object, MinMax2* room) const
{
    for (int i = 0; i < CountChildInfos(); i++)
        if (ChildInfoAt(i)->object == object) {
            *room = ChildRange(ChildInfoAt(i));
            return true;
        }
    return false;
}

MinMax2 Group::ChildRange(const childinfo* child)
{
    Object* o = child->object;
    MinMax2 r = o->ForcedClip(o->GetMinMaxSize());
    if (child->useInner) {
        float l, t, rt, b;
        o->GetInner(&l, &t, &rt, &b);
        float h = l + rt;
        float v = t + b;
        // Insets are added after clipping, so forced bounds apply to the child alone: a width
        // clipped to 40 with insets of 4 on both sides takes 48.
        r.horz.min += h;
        r.horz.max += h;
        r.vert.min += v;
        r.vert.max += v;
    }
    return r;
}

void Group::PlaceChild(const childinfo* child, const BRect& cell, const MinMax2& range)
{
    Object* o = child->object;
    BRect p = AlignRect(cell, range, child->align);
    // The aligned rectangle still includes the insets. If it runs from 0 to 47 with insets of 4,
    // the child gets 4 to 43, which is its 40 pixels.
    if (child->useInner) {
        float l, t, r, b;
        o->GetInner(&l, &t, &r, &b);
        p.left += l;
        p.top += t;
        p.right -= r;
        p.bottom -= b;
    }
    o->SetSize(p);
}

} // namespace lyt
