/*
 * Reads members of glTF JSON with their type and range checked. Each reader returns a problem as a
 * sentence, or an empty string, and hands the value over through its last parameter. An absent
 * member is no problem: it gives the fallback, -1 or an empty container.
 */
#include "importer/gltf/GltfFields.h"

#include <cmath>

QString GltfFields::Number(const QJsonObject& object, const QString& what, const QString& key, qint64 lowest,
                           qint64 highest, qint64 fallback, qint64& value)
{
    const QJsonValue member = object.value(key);
    // Whole writes only on success, so the fallback also stands when the member is refused. The
    // fallback itself is not held to the range.
    value = fallback;
    if (member.isUndefined() || Whole(member, lowest, highest, value))
        return QString();
    return QStringLiteral("%1's %2 is not a whole number from %3 to %4").arg(what, key, QString::number(lowest), QString::number(highest));
}

QString GltfFields::Reference(const QJsonObject& object, const QString& what, const QString& key, int size, int& index)
{
    const QJsonValue member = object.value(key);
    qint64 number = -1;
    index = -1;
    if (member.isUndefined())
        return QString();
    // With 3 items, 0 to 2 pass; with none, the range is 0 to -1 and every number is refused.
    if (!Whole(member, 0, size - 1, number))
        return QStringLiteral("%1's %2 does not name one of the %3 items there are").arg(what, key, QString::number(size));
    index = static_cast<int>(number);
    return QString();
}

QString GltfFields::ReferenceAt(const QJsonArray& list, const QString& what, const QString& key, int at, int size,
                                int& index)
{
    // An index past the list's end yields an undefined value, which is refused too. Unlike in
    // Reference, index then keeps what it held.
    qint64 number = -1;
    if (!Whole(list.at(at), 0, size - 1, number))
        return QStringLiteral("%1's %2 item %3 does not name one of the %4 there are")
            .arg(what, key, QString::number(at), QString::number(size));
    index = static_cast<int>(number);
    return QString();
}

QString GltfFields::List(const QJsonObject& object, const QString& what, const QString& key, QJsonArray& list)
{
    const QJsonValue member = object.value(key);
    // A member of another type converts to an empty array, so list holds nothing stale.
    list = member.toArray();
    if (member.isUndefined() || member.isArray())
        return QString();
    return QStringLiteral("%1's %2 is not an array").arg(what, key);
}

QString GltfFields::Part(const QJsonObject& object, const QString& what, const QString& key, QJsonObject& part)
{
    const QJsonValue member = object.value(key);
    part = member.toObject();
    if (member.isUndefined() || member.isObject())
        return QString();
    return QStringLiteral("%1's %2 is not an object").arg(what, key);
}

QString GltfFields::Objects(const QJsonObject& document, const QString& key, const char* itemName, QJsonArray& list)
{
    QString problem = List(document, QStringLiteral("The document"), key, list);
    for (int i = 0; problem.isEmpty() && i < list.size(); ++i)
        if (!list.at(i).isObject())
            problem = QStringLiteral("%1 %2 is not an object").arg(QLatin1String(itemName)).arg(i);
    return problem;
}

bool GltfFields::Whole(const QJsonValue& value, qint64 lowest, qint64 highest, qint64& number)
{
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    // 3.0 passes as 3, while 3.5 is refused. The range is tested before the cast, because
    // converting a double that does not fit the integer is undefined.
    if (std::floor(d) != d || d < double(lowest) || d > double(highest))
        return false;
    number = static_cast<qint64>(d);
    return true;
}
