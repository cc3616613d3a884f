/*
 * Implements the pointer list on a vector. Methods that take an index check it first and report a
 * bad one by false or null, leaving the list unchanged. Removing an item drops the pointer and
 * does not free what it points to.
 */
#include "List.h"

#include <algorithm>

BList::BList(int32 blockSize) : fBlockSize(blockSize > 0 ? blockSize : 20)
{
    // The block size sets just this first reservation; later growth is up to the vector.
    fItems.reserve(fBlockSize);
}

bool BList::AddItem(void* item)
{
    fItems.push_back(item);
    return true;
}

bool BList::AddItem(void* item, int32 index)
{
    // An index equal to the count is allowed and appends.
    if (index < 0 || index > CountItems())
        return false;
    fItems.insert(fItems.begin() + index, item);
    return true;
}

bool BList::AddList(const BList* list)
{
    if (!list)
        return false;
    fItems.insert(fItems.end(), list->fItems.begin(), list->fItems.end());
    return true;
}

// Removes the first match only; duplicates further on stay.
bool BList::RemoveItem(void* item)
{
    int32 i = IndexOf(item);
    if (i < 0)
        return false;
    fItems.erase(fItems.begin() + i);
    return true;
}

void* BList::RemoveItem(int32 index)
{
    if (index < 0 || index >= CountItems())
        return nullptr;
    void* item = fItems[index];
    fItems.erase(fItems.begin() + index);
    return item;
}

bool BList::RemoveItems(int32 index, int32 count)
{
    if (index < 0 || index >= CountItems() || count < 0)
        return false;
    // Cuts the range at the end: with 5 items, index 3 and count 10 remove 2.
    count = std::min(count, CountItems() - index);
    fItems.erase(fItems.begin() + index, fItems.begin() + index + count);
    return true;
}

bool BList::ReplaceItem(int32 index, void* item)
{
    if (index < 0 || index >= CountItems())
        return false;
    fItems[index] = item;
    return true;
}

// Null can also be a stored item, so compare the index with CountItems to tell the two apart.
void* BList::ItemAt(int32 index) const
{
    if (index < 0 || index >= CountItems())
        return nullptr;
    return fItems[index];
}

int32 BList::IndexOf(void* item) const
{
    auto it = std::find(fItems.begin(), fItems.end(), item);
    return it == fItems.end() ? -1 : (int32)(it - fItems.begin());
}

void BList::SortItems(int (*compare)(const void*, const void*))
{
    // Passes the addresses of the two slots, as qsort does, so compare must dereference once to
    // reach the item pointers. Equal items keep their order.
    std::stable_sort(fItems.begin(), fItems.end(), [compare](void* a, void* b) {
        return compare(&a, &b) < 0;
    });
}

bool BList::SwapItems(int32 a, int32 b)
{
    if (a < 0 || b < 0 || a >= CountItems() || b >= CountItems())
        return false;
    std::swap(fItems[a], fItems[b]);
    return true;
}

// The index to is where the item ends up: moving 0 to 2 in A B C D first leaves B C D, then gives
// B C A D.
bool BList::MoveItem(int32 from, int32 to)
{
    if (from < 0 || to < 0 || from >= CountItems() || to >= CountItems())
        return false;
    void* item = fItems[from];
    fItems.erase(fItems.begin() + from);
    fItems.insert(fItems.begin() + to, item);
    return true;
}

// Stops as soon as func returns true. The function must not add or remove items, which would
// invalidate the running iteration.
void BList::DoForEach(bool (*func)(void* item))
{
    for (void* item : fItems)
        if (func(item))
            break;
}
