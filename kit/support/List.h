// An ordered list of untyped pointers; it never owns what it holds.
#pragma once

#include <vector>

#include <SupportDefs.h>

// Keeps pointers in a vector, in insertion order until sorted or moved. Copying a list copies the
// pointers, so both lists then refer to the same objects.
class BList {
public:
    explicit BList(int32 blockSize = 20);
    BList(const BList& other) = default;
    BList& operator=(const BList& other) = default;
    virtual ~BList() = default;

    bool AddItem(void* item);
    bool AddItem(void* item, int32 index);
    bool AddList(const BList* list);
    bool RemoveItem(void* item);
    void* RemoveItem(int32 index);
    bool RemoveItems(int32 index, int32 count);
    bool ReplaceItem(int32 index, void* item);
    // Forgets the pointers without freeing the objects; a caller that owns them must delete them
    // first.
    void MakeEmpty() { fItems.clear(); }

    void* ItemAt(int32 index) const;
    // No range check: the index must be from 0 to CountItems() - 1.
    void* ItemAtFast(int32 index) const { return fItems[index]; }
    void* FirstItem() const { return ItemAt(0); }
    // On an empty list this asks for index -1, which ItemAt answers with null.
    void* LastItem() const { return ItemAt(CountItems() - 1); }
    // Points into the vector's storage, so adding or removing items can invalidate it.
    void* Items() const { return (void*)fItems.data(); }

    bool HasItem(void* item) const { return IndexOf(item) >= 0; }
    int32 IndexOf(void* item) const;
    int32 CountItems() const { return (int32)fItems.size(); }
    bool IsEmpty() const { return fItems.empty(); }

    void SortItems(int (*compare)(const void*, const void*));
    bool SwapItems(int32 a, int32 b);
    bool MoveItem(int32 from, int32 to);
    void DoForEach(bool (*func)(void* item));

private:
    std::vector<void*> fItems;
    int32 fBlockSize;
};
