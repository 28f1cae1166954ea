#include "platform/host/TextWithoutCredentials.h"

#include <QRegularExpression>

namespace
{
// Where the authority of a URL whose "//" ends at from ends: at its path, query or fragment, as
// every URL parser reads it (Qt's tolerant one included), or at the end of the line. A blank,
// quote or angle bracket does not end it: Qt accepts them in a password and sends them.
int AuthorityEnd(const QString& text, int from)
{
    int end = from;
    while (end < text.size() && !QStringLiteral("/?#\r\n").contains(text[end]))
        ++end;
    return end;
}
} // namespace

QString TextWithoutCredentials(const QString& text)
{
    // Nearly every log line passes here; one without an "@" has no login to find.
    if (!text.contains(QLatin1Char('@')))
        return text;
    // A scheme glued to a longer word ("xhttp://") is no web URL.
    static const QRegularExpression webScheme(QStringLiteral("(?<![\\w+.-])https?://"),
                                              QRegularExpression::CaseInsensitiveOption);
    QString cleaned = text;
    int from = 0;
    QRegularExpressionMatch match;
    while ((match = webScheme.match(cleaned, from)).hasMatch())
    {
        const int authority = match.capturedEnd();
        const int end = AuthorityEnd(cleaned, authority);
        // Qt takes the user info up to the authority's first "@" and then refuses a host that
        // holds another; up to the last one covers every reading, a password's stray "@" too.
        const int at = cleaned.lastIndexOf(QLatin1Char('@'), end - 1);
        if (at >= authority)
            cleaned.remove(authority, at + 1 - authority);
        from = authority;
    }
    return cleaned;
}
