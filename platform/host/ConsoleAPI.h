#pragma once

#include "framework/CoreTypes.h"

#include <QFile>
#include <QObject>
#include <QString>
#include <QTextStream>
#include <memory>

class ConsoleWidget;

// The host console: the enabled-channel mask, the optional console window and the
// optional log file. Every log line of the process passes through Print, which keeps URL
// logins out of all of them.
class ConsoleAPI : public QObject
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
    // Printed; every http(s) URL in it is shown without its user name and password. Virtual so
    // that the logging functions reach it through the object alone: a program that links them
    // without the host's code (the converter's batch parent) needs nothing of the console's.
    virtual void Print(const QString& message);

    void SetEnabledLogChannels(u32 channels);
    u32 EnabledLogChannels() const { return enabledLogChannels; }
    bool IsLogChannelEnabled(u32 channel) const { return (enabledLogChannels & channel) != 0; }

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
