#include "platform/host/TextWithoutCredentials.h"

#include <QRegularExpression>

QString TextWithoutCredentials(const QString& text)
{
    // Nearly every log line passes here; one without an "@" has no login to find.
    if (!text.contains(QLatin1Char('@')))
        return text;
    // A scheme glued to a longer word ("xhttp://") is no web URL. Everything up to the last
    // "@" before the path, query or fragment is user info, so a password holding a stray "@"
    // goes with it; a URL ends at a blank, a quote or an angle bracket, which no valid user
    // info holds, so text after it is left alone.
    static const QRegularExpression userInfo(QStringLiteral("(?<![\\w+.-])(https?://)[^/?#\\s\"<>]*@"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString cleaned = text;
    return cleaned.replace(userInfo, QStringLiteral("\\1"));
}
