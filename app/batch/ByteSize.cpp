/*
 * Converts between amounts of memory as text and counts of bytes, with one step of 1024 per unit
 * in both directions.
 */
#include "app/batch/ByteSize.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace
{
const char* const units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
} // namespace

qint64 ByteSize::Parse(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d+)\\s*(?:([KMGT])(?:i?B)?)?\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return -1;
    bool ok = false;
    const qint64 number = match.captured(1).toLongLong(&ok);
    const QString unit = match.captured(2).toUpper();
    // The place of the letter gives the power: for "4GiB", G is at 2, so the power is 3, the shift
    // 30 and the result 4294967296.
    const int power = unit.isEmpty() ? 0 : QStringLiteral("KMGT").indexOf(unit) + 1;
    const int shift = 10 * power;
    // A bigger amount than a signed 64-bit count can hold is not a limit anyone means.
    if (!ok || (shift > 0 && number > (std::numeric_limits<qint64>::max() >> shift)))
        return -1;
    return number << shift;
}

QString ByteSize::Format(qint64 bytes)
{
    int unit = 0;
    double amount = static_cast<double>(bytes);
    while (unit < 4 && amount >= 1024.0)
    {
        amount /= 1024.0;
        ++unit;
    }
    // Rounded before choosing the decimals: 2047 MiB is 1.999 GiB, rounds to 2.0 and is shown as
    // "2 GiB".
    const double tenths = std::round(amount * 10.0) / 10.0;
    const bool whole = tenths == std::floor(tenths);
    return QStringLiteral("%1 %2").arg(tenths, 0, 'f', whole ? 0 : 1).arg(QLatin1String(units[unit]));
}
