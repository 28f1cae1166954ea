/*
 * Formats a clip as text in one substitution, so a "%2" inside the name stays as it is.
 */
#include "importer/AnimationClip.h"

QString AnimationClip::ToString() const
{
    return QStringLiteral("name=%1 start=%2 duration=%3").arg(name, QString::number(start), QString::number(duration));
}
