/*
 * Reads the sample's COLLADA text and rewrites its skinned instances as plain geometry instances.
 */
#include "tests/support/SampleAvatarVariants.h"

#include <QFile>
#include <QRegExp>

QString RigidSampleAvatarText()
{
    QFile file(QStringLiteral(VELQUOR_SOURCE_DIR "/samples/sample-avatar.dae"));
    file.open(QIODevice::ReadOnly);
    QString text = QString::fromUtf8(file.readAll());
    // The captured name carries over: "#body-skin" becomes "#body-mesh".
    text.replace(QRegExp("<instance_controller url=\"#(\\w+)-skin\">\\s*<skeleton>#hips</skeleton>"),
                 "<instance_geometry url=\"#\\1-mesh\">");
    text.replace("</instance_controller>", "</instance_geometry>");
    return text;
}
