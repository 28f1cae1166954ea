#pragma once

#include "framework/CoreTypes.h"

#include <QString>
#include <string>

class LogSink;

// Log channels: bit flags of the console's enabled-channel mask.
enum LogChannel : u32
{
    LogChannelError = 1,
    LogChannelWarning = 2,
    LogChannelInfo = 4,
    LogChannelDebug = 8,
    LogChannelAll = LogChannelError | LogChannelWarning | LogChannelInfo | LogChannelDebug
};

// Each builds one line (channel prefix, message, line feed) and prints it unless the
// host console has the channel switched off.
void LogError(const QString& message);
void LogError(const std::string& message);
void LogError(const char* message);
void LogWarning(const QString& message);
void LogWarning(const std::string& message);
void LogWarning(const char* message);
void LogDebug(const QString& message);
void LogDebug(const std::string& message);
void LogDebug(const char* message);
void LogInfo(const QString& message);

// Prints one finished 8-bit line for a channel: colours the terminal for errors and
// warnings, hands the line to the host console (or standard output without one).
void PrintLogMessage(const char* text, u32 channel);

// True when the host console lets this channel through (always true without a console).
bool IsLogChannelEnabled(u32 channel);

// A line as the functions above print it, read back: its channel, told by its prefix (info has
// none), and its message, the line without that prefix.
struct LogLine
{
    LogChannel channel;
    QString message;
};
LogLine ParseLogLine(const QString& line);

// The host's way to its console: a function that returns the sink for the current line, or null
// when there is none (then every channel is on and lines go to standard output). The host
// installs it; until then there is no console.
using LogSinkLookup = LogSink* (*)();
void SetLogSinkLookup(LogSinkLookup lookup);
