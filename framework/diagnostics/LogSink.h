#pragma once

#include "framework/CoreTypes.h"

#include <QString>

// Where the logging functions send their lines: the host's console. The framework knows it only
// through this, so that it needs none of the host's code (SetLogSinkLookup tells how it is found).
class LogSink
{
public:
    // Whether lines of this channel are shown.
    virtual bool IsLogChannelEnabled(u32 channel) const = 0;
    // Shows one finished line, line feed included.
    virtual void Print(const QString& line) = 0;

protected:
    ~LogSink() = default;
};
