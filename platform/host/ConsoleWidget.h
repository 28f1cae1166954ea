#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QPlainTextEdit;

// The in-application console window: a plain-text display of HTML-coloured log lines.
class ConsoleWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ConsoleWidget(QWidget* parent = nullptr);

    // The text display; null if it has gone.
    QPlainTextEdit* TextDisplay() const;

    // Wraps the line in a FONT element by its text: Debug grey, Warning yellow, Error red.
    static void ColorizeLogLine(QString& line);

public slots:
    // Escapes the text for HTML, colours it and appends it as a paragraph.
    void PrintToConsole(const QString& text);

private:
    QPointer<QPlainTextEdit> textDisplay;
};
