/*
 * Quotes names for material scripts and rewrites the texture lines that use them.
 */
#include "app/batch/MaterialScriptText.h"

#include <QRegularExpression>

QString MaterialScriptText::Word(const QString& word)
{
    static const QRegularExpression needsQuotes(QStringLiteral("[\\s\"{}]"));
    return word.contains(needsQuotes) ? QLatin1Char('"') + word + QLatin1Char('"') : word;
}

QString MaterialScriptText::RenameTexture(const QString& script, const QString& from, const QString& to)
{
    // Escaped so that the dot in "skin.png" matches only a dot; the lookahead below leaves a line
    // naming "skin.png2" alone.
    const QString quoted = QRegularExpression::escape(from);
    const QRegularExpression line(QStringLiteral("^(\\s*texture\\s+)(\"%1\"|%1)(?=\\s|$)").arg(quoted),
                                  QRegularExpression::MultilineOption);
    QString renamed = script;
    return renamed.replace(line, QStringLiteral("\\1") + Word(to));
}
