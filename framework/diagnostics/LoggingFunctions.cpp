/*
 * Turns messages into prefixed lines and prints them through the host's sink, or to standard
 * output when there is none. The LogError, LogWarning, LogDebug and LogInfo overloads all end in
 * Log, which adds the prefix and line feed and passes the line to PrintLogMessage. The installed
 * lookup is the shared state behind both filtering and output, and ParseLogLine reverses the
 * prefixing with the same prefix constants.
 */
#include "framework/diagnostics/LoggingFunctions.h"

#include "framework/diagnostics/LogSink.h"

#include <cstdio>
#include <unistd.h>

namespace
{
const char* const ansiBrightRed = "\033[1;31m";
const char* const ansiBrightYellow = "\033[1;33m";
const char* const ansiReset = "\033[0m";

LogSinkLookup sinkLookup = nullptr;

// Asks the lookup afresh on each call, so the sink is not cached and may appear or vanish between
// lines.
LogSink* HostConsole()
{
    return sinkLookup ? sinkLookup() : nullptr;
}

bool StdoutIsTerminal()
{
    return isatty(fileno(stdout)) != 0;
}

const char* const errorPrefix = "Error: ";
const char* const warningPrefix = "Warning: ";
const char* const debugPrefix = "Debug: ";

struct ChannelPrefix
{
    const char* text;
    LogChannel channel;
};
const ChannelPrefix channelPrefixes[] = {
    {errorPrefix, LogChannelError}, {warningPrefix, LogChannelWarning}, {debugPrefix, LogChannelDebug}};

void Log(const QString& prefix, const QString& message, u32 channel)
{
    // Tested before the line is built, so a disabled channel costs no string work; PrintLogMessage
    // tests again because it can be called directly.
    if (!IsLogChannelEnabled(channel))
        return;
    const std::string line = (prefix + message + QLatin1Char('\n')).toStdString();
    PrintLogMessage(line.c_str(), channel);
}
} // namespace

bool IsLogChannelEnabled(u32 channel)
{
    const LogSink* console = HostConsole();
    return !console || console->IsLogChannelEnabled(channel);
}

void PrintLogMessage(const char* text, u32 channel)
{
    if (!IsLogChannelEnabled(channel))
        return;
    const bool colour = StdoutIsTerminal();
    // Error is tested first, so a mask holding both the error and warning bits prints red.
    if (colour && (channel & LogChannelError))
        std::fputs(ansiBrightRed, stdout);
    else if (colour && (channel & LogChannelWarning))
        std::fputs(ansiBrightYellow, stdout);

    if (LogSink* console = HostConsole())
        console->Print(QString::fromUtf8(text));
    else
        std::printf("%s", text);

    if (colour)
        std::fputs(ansiReset, stdout);
    std::fflush(stdout);
}

void SetLogSinkLookup(LogSinkLookup lookup)
{
    sinkLookup = lookup;
}

LogLine ParseLogLine(const QString& line)
{
    // "Warning: disk full" gives LogChannelWarning and "disk full". An info message that itself
    // starts with "Error: " reads back as an error.
    for (const ChannelPrefix& prefix : channelPrefixes)
        if (line.startsWith(QLatin1String(prefix.text)))
            return {prefix.channel, line.mid(static_cast<int>(qstrlen(prefix.text)))};
    return {LogChannelInfo, line};
}

void LogError(const QString& message) { Log(QLatin1String(errorPrefix), message, LogChannelError); }
void LogError(const std::string& message) { LogError(QString::fromStdString(message)); }
void LogError(const char* message) { LogError(QString::fromUtf8(message)); }
void LogWarning(const QString& message) { Log(QLatin1String(warningPrefix), message, LogChannelWarning); }
void LogWarning(const std::string& message) { LogWarning(QString::fromStdString(message)); }
void LogWarning(const char* message) { LogWarning(QString::fromUtf8(message)); }
void LogDebug(const QString& message) { Log(QLatin1String(debugPrefix), message, LogChannelDebug); }
void LogDebug(const std::string& message) { LogDebug(QString::fromStdString(message)); }
void LogDebug(const char* message) { LogDebug(QString::fromUtf8(message)); }
void LogInfo(const QString& message) { Log(QString(), message, LogChannelInfo); }
