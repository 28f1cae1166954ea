#pragma once

#include <QObject>
#include <QStringList>

class ConsoleAPI;

// Collects every line the framework's console prints while it lives, so that tests can
// assert exact message texts.
class LogCapture : public QObject
{
    Q_OBJECT

public:
    explicit LogCapture(ConsoleAPI* console);

    // Printed lines without their final line feed, in order.
    const QStringList& Lines() const { return lines; }
    // Lines that start with prefix (for example "Error: ").
    QStringList LinesStartingWith(const QString& prefix) const;
    bool Contains(const QString& line) const { return lines.contains(line); }
    void Clear() { lines.clear(); }

private slots:
    void OnPrinted(const QString& message);

private:
    QStringList lines;
};
