#pragma once

#include "framework/CoreTypes.h"
#include "framework/diagnostics/LogSink.h"

#include <QFile>
#include <QObject>
#include <QString>
#include <QTextStream>
#include <memory>

class ConsoleWidget;

// The host console: the enabled-channel mask, the optional console window and the
// optional log file. Every log line of the process passes through Print, which keeps URL
// logins out of all of them. It is the logging functions' sink: a console, when made, has them
// find the current framework's console (FrameworkInstance) for each line.
class ConsoleAPI : public QObject, public LogSink
{
    Q_OBJECT

public:
    explicit ConsoleAPI(QObject* parent = nullptr);
    ~ConsoleAPI() override;

    // The console window that shows each printed line (library HalvaneConsoleWidget, which the
    // core does not link); not owned, may be null.
    void SetConsoleWidget(ConsoleWidget* widget);
    ConsoleWidget* GetConsoleWidget() const { return consoleWidget; }

public slots:
    // Writes one line to the console window, standard output and the log file, and emits
    // Printed; every http(s) URL in it is shown without its user name and password.
    void Print(const QString& message) override;

    void SetEnabledLogChannels(u32 channels);
    u32 EnabledLogChannels() const { return enabledLogChannels; }
    bool IsLogChannelEnabled(u32 channel) const override { return (enabledLogChannels & channel) != 0; }

    // "error", "warning", "info" or "debug": that channel and the more severe ones.
    void SetLogLevel(const QString& level);

    // Opens (truncating) the log file; an empty name closes it. False when it cannot be opened.
    bool SetLogFile(const QString& fileName);

    // Whether Print writes to standard output (on by default). A program that shows lines its
    // own way turns it off and listens to Printed.
    void SetStandardOutputEnabled(bool enable) { standardOutputEnabled = enable; }

signals:
    // Emitted after every printed line, with the line as printed (logins removed; tests and
    // tools listen).
    void Printed(const QString& message);

private:
    u32 enabledLogChannels;
    bool standardOutputEnabled;
    ConsoleWidget* consoleWidget;
    std::unique_ptr<QFile> logFile;
    std::unique_ptr<QTextStream> logFileText;
};
