/*
 * Shows log lines in a read-only text display, each coloured by the first marker rule that its
 * text matches.
 */
#include "platform/host/ConsoleWidget.h"

#include <QPlainTextEdit>
#include <QRegExp>
#include <QVBoxLayout>

ConsoleWidget::ConsoleWidget(QWidget* parent) :
    QWidget(parent),
    textDisplay(new QPlainTextEdit(this))
{
    textDisplay->setReadOnly(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(textDisplay);
}

QPlainTextEdit* ConsoleWidget::TextDisplay() const
{
    return textDisplay;
}

void ConsoleWidget::ColorizeLogLine(QString& line)
{
    struct Rule
    {
        const char* pattern;
        const char* font;
    };
    // First match wins, so a warning that mentions "Debug:" is shown as debug.
    static const Rule rules[] = {
        {".*Debug:.*", "<FONT COLOR=\"#999999\">"},
        {".*Warning:.*", "<FONT COLOR=\"#FFFF00\">"},
        {".*Error:.*", "<FONT COLOR=\"#FF3300\">"},
    };
    for (const Rule& rule : rules)
    {
        // exactMatch must fit the whole text, hence the ".*" on both sides of each marker. A line
        // without a marker stays as it is.
        if (QRegExp(QLatin1String(rule.pattern)).exactMatch(line))
        {
            line = QLatin1String(rule.font) + line + QLatin1String("</FONT>");
            return;
        }
    }
}

void ConsoleWidget::PrintToConsole(const QString& text)
{
    if (!textDisplay)
        return;
    // Escaping has to come before colouring: a "<" in the message then shows as text, while the
    // FONT tags added afterwards still work as markup.
    QString html = text.toHtmlEscaped();
    ColorizeLogLine(html);
    textDisplay->appendHtml(html);
}
