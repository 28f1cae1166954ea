/*
 * Keeps a set of running sources: one begun twice is listed once, so a single End clears it.
 */
#include "plugin/ConversionsInProgress.h"

void ConversionsInProgress::Begin(const QString& source)
{
    sources.insert(source);
}

bool ConversionsInProgress::IsRunning(const QString& source) const
{
    return sources.contains(source);
}

void ConversionsInProgress::End(const QString& source)
{
    if (sources.remove(source))
        emit Ended(source);
}
