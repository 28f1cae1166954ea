/*
 * Passes progress fractions to one process-wide listener held in a function-local static.
 */
#include "platform/host/ImportProgress.h"

namespace
{
ImportProgress::Listener& CurrentListener()
{
    static ImportProgress::Listener listener;
    return listener;
}
} // namespace

void ImportProgress::SetListener(Listener listener)
{
    CurrentListener() = std::move(listener);
}

void ImportProgress::Report(double fraction)
{
    // Calling an empty std::function throws, so without a listener the report is dropped.
    if (CurrentListener())
        CurrentListener()(fraction);
}
