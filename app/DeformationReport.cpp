/*
 * Compares a converted avatar's animations with its model file and reports the result twice, as
 * log lines and as JSON. Run opens one DeformationCheck, then turns each deviation it returns into
 * a line and an array entry.
 */
#include "app/DeformationReport.h"

#include "framework/diagnostics/LoggingFunctions.h"
#include "verify/DeformationCheck.h"

#include <QJsonArray>

namespace
{
// A deviation as the lines show it: three significant digits.
QString Figure(double deviation)
{
    return QString::number(deviation, 'g', 3);
}
} // namespace

QJsonObject DeformationReport::Run(const QString& label, const QString& modelPath, const Ogre::MeshPtr& mesh,
                                   const Ogre::SkeletonPtr& skeleton)
{
    QJsonArray animations;
    DeformationCheck check;
    if (!skeleton)
        LogInfo(QStringLiteral("velquor-avatar: %1: check: no skeleton, nothing moves").arg(label));
    else if (check.Open(modelPath, mesh, skeleton))
    {
        if (check.AnimationNames().empty())
            LogInfo(QStringLiteral("velquor-avatar: %1: check: no animations to compare").arg(label));
        for (const AnimationDeviation& deviation : check.CompareAll())
        {
            const QString name = QString::fromStdString(deviation.name);
            // One arg call fills all four places, so a "%1" inside the label or an animation's
            // name is left as it is.
            const QString line = QStringLiteral("velquor-avatar: %1: check: %2: largest deviation %3 of the diagonal (mean %4)")
                                     .arg(label, name, Figure(deviation.maxDeviation), Figure(deviation.meanDeviation));
            // A NaN deviation is no pass either.
            if (deviation.maxDeviation < DeformationCheck::Tolerance)
                LogInfo(line);
            else
                LogWarning(line + QStringLiteral(", above %1: the avatar does not move as its source")
                                      .arg(DeformationCheck::Tolerance));
            animations.append(QJsonObject{{"name", name},
                                          {"maxDeviation", deviation.maxDeviation},
                                          {"meanDeviation", deviation.meanDeviation}});
        }
    }
    // The array is still empty here without a skeleton, when Open fails or when there are no
    // animations, so a reader of the object finds the key in each case.
    return QJsonObject{{"animations", animations}};
}
