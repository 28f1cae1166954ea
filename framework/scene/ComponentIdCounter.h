#pragma once

#include "framework/CoreTypes.h"

// Hands out component ids from the range [first, last]: each Next() is one above the last id
// handed out, and after last comes first again.
class ComponentIdCounter
{
public:
    // A counter whose first Next() gives first.
    ComponentIdCounter(u32 firstId, u32 lastId) : first(firstId), last(lastId), current(firstId - 1) {}

    // The next id of the range.
    u32 Next()
    {
        current = current >= last ? first : current + 1;
        return current;
    }
    // The id handed out last (or set with Set).
    u32 Current() const { return current; }
    // Makes value count as the id handed out last.
    void Set(u32 value) { current = value; }

private:
    u32 first;
    u32 last;
    u32 current;
};
