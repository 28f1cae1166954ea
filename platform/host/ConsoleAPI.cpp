/*
 * Strips logins from each message once, then passes the same line to the console window, standard
 * output, the log file and the Printed signal, in that order. Print does not look at the channel
 * mask; it is only kept here for callers to query through IsLogChannelEnabled.
 */
#include "platform/host/ConsoleAPI.h"

#include "framework/FrameworkInstance.h"
#include "framework/diagnostics/LoggingFunctions.h"
#include "platform/host/ConsoleWidget.h"
#include "platform/host/Framework.h"
#include "platform/host/TextWithoutCredentials.h"

#include <cstdio>

namespace
{
// The logging functions' sink: the current framework's console, none without a framework.
LogSink* FrameworkConsole()
{
    Framework* framework = FrameworkInstance();
    return framework ? framework->Console() : nullptr;
}
} // namespace

ConsoleAPI::ConsoleAPI(QObject* parent) :
    QObject(parent),
    enabledLogChannels(LogChannelError | LogChannelWarning | LogChannelInfo),
    standardOutputEnabled(true),
    consoleWidget(nullptr)
{
    // Registers a lookup function rather than this object, so the logging functions hold no
    // pointer to a console that may be destroyed.
    SetLogSinkLookup(&FrameworkConsole);
}

ConsoleAPI::~ConsoleAPI() = default;

void ConsoleAPI::SetConsoleWidget(ConsoleWidget* widget)
{
    consoleWidget = widget;
}

void ConsoleAPI::Print(const QString& message)
{
    // Messages quote references as given, and a URL's login must not reach a screen or a file.
    const QString line = TextWithoutCredentials(message);
    // Called by name, so that the core needs no link to the window's library (nor to Qt's widgets).
    if (consoleWidget)
        QMetaObject::invokeMethod(consoleWidget, "PrintToConsole", Qt::DirectConnection, Q_ARG(QString, line));
    const std::string text = line.toStdString();
    const bool endsWithLineFeed = line.endsWith(QLatin1Char('\n'));
    // The text is an argument, never the format, so a "%" in a message prints as it is. A line
    // feed is added only when missing: "a" and "a\n" both print one line.
    if (standardOutputEnabled)
        std::printf(endsWithLineFeed ? "%s" : "%s\n", text.c_str());
    if (logFileText)
    {
        *logFileText << line;
        if (!endsWithLineFeed)
            *logFileText << '\n';
        // Flushing after each line keeps the file current even if the process ends abruptly.
        logFileText->flush();
    }
    emit Printed(line);
}

void ConsoleAPI::SetEnabledLogChannels(u32 channels)
{
    enabledLogChannels = channels;
}

void ConsoleAPI::SetLogLevel(const QString& level)
{
    // Case and surrounding spaces do not matter; an unknown level leaves the mask as it was.
    const QString l = level.trimmed().toLower();
    if (l == QLatin1String("error"))
        enabledLogChannels = LogChannelError;
    else if (l == QLatin1String("warning"))
        enabledLogChannels = LogChannelError | LogChannelWarning;
    else if (l == QLatin1String("info"))
        enabledLogChannels = LogChannelError | LogChannelWarning | LogChannelInfo;
    else if (l == QLatin1String("debug"))
        enabledLogChannels = LogChannelAll;
}

bool ConsoleAPI::SetLogFile(const QString& fileName)
{
    // The stream goes first because it writes to the file object and may still flush into it when
    // destroyed.
    logFileText.reset();
    logFile.reset();
    if (fileName.isEmpty())
        return true;
    auto file = std::make_unique<QFile>(fileName);
    // The previous log is already closed by now, so a failure leaves no log file at all.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    logFile = std::move(file);
    logFileText = std::make_unique<QTextStream>(logFile.get());
    logFileText->setCodec("UTF-8");
    return true;
}
