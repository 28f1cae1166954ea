/*
 * Compares a converted avatar with its model file through DeformationCheck, logs the findings and
 * returns them as JSON. Run opens the check, then takes the binding pose, the animations and the
 * poses in turn; Report and PoseReport each turn deviations into log lines and figures. Deviations
 * are fractions of the diagonal, with millimetres added where the check knows a scale. Nothing is
 * kept between calls, and a deviation above tolerance leads to a warning, not to a failure.
 */
#include "app/worker/DeformationReport.h"

#include "app/batch/ReportJson.h"
#include "framework/diagnostics/LoggingFunctions.h"
#include "verify/DeformationCheck.h"

#include <QJsonArray>

QJsonObject DeformationReport::Run(const QString& label, const QString& modelPath, const Ogre::MeshPtr& mesh,
                                   const Ogre::SkeletonPtr& skeleton)
{
    // Stays empty when there is no skeleton or the check cannot be opened; the last return then
    // still gives an "animations" key, but no "bindPose".
    QJsonArray animations;
    DeformationCheck check;
    if (!skeleton)
        LogInfo(QStringLiteral("velquor-avatar: %1: check: no skeleton, nothing moves").arg(label));
    else if (check.Open(modelPath, mesh, skeleton))
    {
        if (check.ShearedSourceKeys() > 0)
            LogInfo(QStringLiteral("velquor-avatar: %1: check: %2 keys of the source animate a sheared matrix (a "
                                   "non-uniform scale under a rotation), which bones cannot hold; the source's own "
                                   "matrices are compared there")
                        .arg(label, QString::number(check.ShearedSourceKeys())));
        // The empty name selects the binding pose, and Report words its line by that same empty
        // name.
        const QJsonObject bindPose = Report(label, check, check.CompareAt("", 0.0f));
        if (check.AnimationNames().empty())
            LogInfo(QStringLiteral("velquor-avatar: %1: check: no animations to compare").arg(label));
        for (const AnimationDeviation& deviation : check.CompareAll())
        {
            QJsonObject figures = Report(label, check, deviation);
            // Added here because Report's figures carry no name; the binding pose is told apart by
            // its own key instead.
            figures.insert("name", QString::fromStdString(deviation.name));
            animations.append(figures);
        }
        // JSON numbers are doubles, so the counts are cast; they stay exact up to 2^53.
        QJsonObject report{{"bindPose", bindPose},
                           {"animations", animations},
                           {"verticesOverFourWeights", static_cast<double>(check.OverFourWeights())},
                           {"shearedSourceKeys", static_cast<double>(check.ShearedSourceKeys())}};
        const QJsonArray poses = PoseReport(label, check);
        // The key is left out when there are no poses, so a reader of the report must not rely on
        // it.
        if (!poses.isEmpty())
            report.insert("poses", poses);
        return report;
    }
    return QJsonObject{{"animations", animations}};
}

QJsonArray DeformationReport::PoseReport(const QString& label, const DeformationCheck& check)
{
    QJsonArray poses;
    for (const PoseDeviation& deviation : check.ComparePoses())
    {
        // One arg call with several strings fills the markers in a single pass. With chained
        // calls, a "%20" in a label that is a URL could itself be taken for a marker.
        const QString line = QStringLiteral("velquor-avatar: %1: check: pose %2: largest deviation %3 of the diagonal")
                                 .arg(label, QString::fromStdString(deviation.name), CheckFigureText(deviation.maxDeviation));
        // Written as "not above" so that NaN, for which the comparison is false, ends in the
        // warning. The arg call in that branch applies to the added text alone and leaves a
        // percent sign in the label untouched.
        if (deviation.maxDeviation <= DeformationCheck::PoseTolerance)
            LogInfo(line);
        else
            LogWarning(line + QStringLiteral(", above %1: the shape differs from its source").arg(DeformationCheck::PoseTolerance));
        poses.append(QJsonObject{{"name", QString::fromStdString(deviation.name)},
                                 {"maxDeviation", deviation.maxDeviation}});
    }
    return poses;
}

QJsonObject DeformationReport::Report(const QString& label, const DeformationCheck& check,
                                      const AnimationDeviation& deviation)
{
    const QString name = deviation.name.empty() ? QStringLiteral("binding pose") : QString::fromStdString(deviation.name);
    // Millimetres for a deviation of one whole diagonal, or not above 0 when there is no scale to
    // convert with. At 1800, a deviation of 0.002 is reported as 3.6 mm.
    const double millimetres = check.MillimetresPerDiagonal();
    QString line = QStringLiteral("velquor-avatar: %1: check: %2: largest deviation %3 of the diagonal (99th percentile %4, mean %5)")
                       .arg(label, name, CheckFigureText(deviation.maxDeviation), CheckFigureText(deviation.p99Deviation),
                            CheckFigureText(deviation.meanDeviation));
    if (millimetres > 0.0)
        line += QStringLiteral(", %1 mm (99th percentile %2 mm)")
                    .arg(CheckFigureText(deviation.maxDeviation * millimetres), CheckFigureText(deviation.p99Deviation * millimetres));
    // A NaN deviation is no pass either.
    if (deviation.maxDeviation <= DeformationCheck::Tolerance)
        LogInfo(line);
    else
        LogWarning(line + QStringLiteral(", above %1: the avatar does not move as its source").arg(DeformationCheck::Tolerance));
    // Logged as information whatever its size: the cost of the four-weight limit is kept apart
    // from maxDeviation, which alone decides on the warning above.
    if (check.OverFourWeights() > 0)
        LogInfo(QStringLiteral("velquor-avatar: %1: check: %2: the four-weight limit moves vertices by up to %3 of the "
                               "diagonal%4 (vertices with more than four weights: %5)")
                    .arg(label, name, CheckFigureText(deviation.weightLimitDeviation),
                         millimetres > 0.0 ? QStringLiteral(", %1 mm").arg(CheckFigureText(deviation.weightLimitDeviation * millimetres))
                                           : QString(),
                         QString::number(check.OverFourWeights())));
    // Holds the plain numbers, not the text made for the log. weightLimitDeviation is included
    // even when no vertex has more than four weights and its line was not printed.
    QJsonObject figures{{"maxDeviation", deviation.maxDeviation},
                        {"p99Deviation", deviation.p99Deviation},
                        {"meanDeviation", deviation.meanDeviation},
                        {"weightLimitDeviation", deviation.weightLimitDeviation}};
    if (millimetres > 0.0)
    {
        // Left out rather than written as 0 without a scale, so that an unknown size cannot be
        // read as a perfect match.
        figures.insert("maxMillimetres", deviation.maxDeviation * millimetres);
        figures.insert("p99Millimetres", deviation.p99Deviation * millimetres);
        figures.insert("weightLimitMillimetres", deviation.weightLimitDeviation * millimetres);
    }
    return figures;
}
