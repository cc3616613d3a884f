// A table from a four-character message code to a value, in insertion
// order. The refresh-interval menu is one.
#pragma once

#include <cstdint>

#include <SupportDefs.h>

#include "Assert.h"
#include "TypedList.h"

// Keeps heap-allocated rows that the mapping owns and searches them from the front: GetVal matches
// a key exactly, while GetNearestEnum goes the other way, from a value to the key of the closest
// row. Add accepts a repeated key, and GetVal then returns the earlier row. Copying is deleted
// because two owners would delete the same rows.
template <class T> class EnumMapping {
public:
    struct keyval {
        int32 key;
        T value;
    };

    EnumMapping() = default;
    ~EnumMapping()
    {
        for (int32 i = 0; i < fMap.CountItems(); i++)
            delete fMap.ItemAt(i);
    }

    void Add(int key, T value) { fMap.AddItem(new keyval{(int32)key, value}); }

    status_t GetVal(int key, T* val)
    {
        VESK_ASSERT(val != NULL);
        for (int32 i = 0; i < fMap.CountItems(); i++) {
            keyval* row = fMap.ItemAt(i);
            if (row->key == key) {
                *val = row->value;
                return B_OK;
            }
        }
        return B_NAME_NOT_FOUND;
    }

    // Ties go to the earlier row.
    status_t GetNearestEnum(T val, int* e_num)
    {
        VESK_ASSERT(e_num != NULL);
        if (fMap.CountItems() == 0)
            return B_ERROR;
        keyval* best = fMap.ItemAt(0);
        int64 bestDist = Distance(best->value, val);
        for (int32 i = 1; i < fMap.CountItems(); i++) {
            keyval* row = fMap.ItemAt(i);
            int64 d = Distance(row->value, val);
            // With values 10 and 20, a val of 15 is 5 from both, so the strict test keeps the
            // first.
            if (d < bestDist) {
                best = row;
                bestDist = d;
            }
        }
        *e_num = best->key;
        return B_OK;
    }

    int32 CountRows() const { return fMap.CountItems(); }

private:
    EnumMapping(const EnumMapping&) = delete;
    EnumMapping& operator=(const EnumMapping&) = delete;

    // Without overflow for any two values: the distance saturates.
    static int64 Distance(T a, T b)
    {
        int64 x = (int64)a, y = (int64)b;
        // Unsigned subtraction gives the true distance where the signed one would overflow:
        // INT64_MAX against INT64_MIN is 2^64 - 1, capped below at INT64_MAX.
        uint64 d = x > y ? (uint64)x - (uint64)y : (uint64)y - (uint64)x;
        return d > (uint64)INT64_MAX ? INT64_MAX : (int64)d;
    }

    vesk::List<keyval> fMap;
};
