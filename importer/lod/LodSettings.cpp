/*
 * Walks the ratios in order and returns a message about the first one that breaks a rule, or a
 * null string when they pass.
 */
#include "importer/lod/LodSettings.h"

QString LodSettings::RatiosError(const std::vector<double>& ratios)
{
    if (ratios.empty())
        return QStringLiteral("no level-of-detail ratios given");
    for (size_t i = 0; i < ratios.size(); ++i)
    {
        // Written as a negation so that NaN is refused too.
        if (!(ratios[i] > 0.0 && ratios[i] < 1.0))
            return QStringLiteral("level-of-detail ratio %1 is outside (0, 1)").arg(ratios[i]);
        // Equal neighbours fail as well: 0.5 after 0.5 is refused.
        if (i > 0 && !(ratios[i] < ratios[i - 1]))
            return QStringLiteral("level-of-detail ratios must decrease strictly: %1 follows %2")
                .arg(ratios[i])
                .arg(ratios[i - 1]);
    }
    return QString();
}
