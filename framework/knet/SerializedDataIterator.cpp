/*
 * Steps through variable-length elements: a count is set for the current one, then used up value
 * by value.
 */
#include "framework/knet/SerializedDataIterator.h"

namespace kNet
{
SerializedDataIterator::SerializedDataIterator(const std::vector<int>& countBitWidths) :
    widths(countBitWidths),
    current(0),
    valuesLeft(0)
{
}

int SerializedDataIterator::CountBits() const
{
    return HasElement() ? widths[current] : 8;
}

void SerializedDataIterator::SetVaryingElemSize(u32 count)
{
    if (!HasElement())
        return;
    valuesLeft = count;
    if (valuesLeft == 0)
        ++current;
}

void SerializedDataIterator::ProceedToNextVariable()
{
    // After a count of 3 the third call moves on; further calls do nothing until a new count is
    // set.
    if (!HasElement() || valuesLeft == 0)
        return;
    if (--valuesLeft == 0)
        ++current;
}
} // namespace kNet
