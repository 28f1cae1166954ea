#include "platform/asset/RefWithoutCredentials.h"

#include <QRegularExpression>

QString RefWithoutCredentials(const QString& ref)
{
    // Everything up to the last "@" before the path, query or fragment is user info: a password
    // holding a stray "@" goes with it.
    static const QRegularExpression userInfo(QStringLiteral("^(\\s*https?://)[^/?#]*@"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString cleaned = ref;
    return cleaned.replace(userInfo, QStringLiteral("\\1"));
}
