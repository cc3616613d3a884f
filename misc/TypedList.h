// A typed list of pointers on BList. It never deletes its items: each
// holder deletes what it added.
#pragma once

#include <List.h>

namespace vesk {

template <class T> class List {
public:
    List() : fList(20) {}
    virtual ~List() = default;

    bool AddItem(T* item) { return fList.AddItem(item); }
    bool AddItem(T* item, int32 index) { return fList.AddItem(item, index); }
    bool RemoveItem(T* item) { return fList.RemoveItem(item); }
    T* RemoveItem(int32 index) { return static_cast<T*>(fList.RemoveItem(index)); }
    void MakeEmpty() { fList.MakeEmpty(); }

    int32 CountItems() const { return fList.CountItems(); }
    bool IsEmpty() const { return fList.IsEmpty(); }
    // NULL for an index out of range.
    T* ItemAt(int32 index) const { return static_cast<T*>(fList.ItemAt(index)); }
    // No bounds test: index must be in range.
    T* ItemAtFast(int32 index) const { return static_cast<T*>(fList.ItemAtFast(index)); }
    int32 IndexOf(T* item) const { return fList.IndexOf(item); }
    bool HasItem(T* item) const { return fList.HasItem(item); }

private:
    BList fList;
};

} // namespace vesk
