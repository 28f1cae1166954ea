/*
 * Formats the record as one diagnostic line, giving the number of materials rather than their
 * names.
 */
#include "importer/ColladaInfo.h"

QString ColladaInfo::ToString() const
{
    const QString axis = QString::asprintf("%f,%f,%f", upAxis.x, upAxis.y, upAxis.z);
    return QStringLiteral("exporter=%1 upAxis=%2 transform=%3 materials=%4")
        .arg(exporter, axis, ToDiagnosticString(transform), QString::number(materials.size()));
}
