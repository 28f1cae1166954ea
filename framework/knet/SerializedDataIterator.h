#pragma once

#include "framework/CoreTypes.h"

#include <cstddef>
#include <vector>

namespace kNet
{
// The part of a message template that drives variable-length fields: a sequence of
// variable-length byte elements, each with the bit width of its count field. The writer and
// reader ask it for the current width, tell it the count, and advance it once per byte.
class SerializedDataIterator
{
public:
    // One element per entry; each width is from 1 to 32 bits.
    explicit SerializedDataIterator(const std::vector<int>& countBitWidths);

    // Whether a variable-length element is left.
    bool HasElement() const { return current < widths.size(); }
    // Count width of the current element (8 when no element is left).
    int CountBits() const;
    // Sets the number of values of the current element; a count of 0 finishes it.
    void SetVaryingElemSize(u32 count);
    // One value of the current element is done; after its last value the next element begins.
    void ProceedToNextVariable();

private:
    std::vector<int> widths;
    std::size_t current;
    u32 valuesLeft;
};
} // namespace kNet
