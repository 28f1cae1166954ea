#include "framework/scene/Transform.h"

#include <cstdio>

QString ToDiagnosticString(const Transform& t)
{
    // Nine "%f" fields can exceed any small fixed buffer for large values; size it first.
    const char* const format = "%f,%f,%f,%f,%f,%f,%f,%f,%f";
    const int length = std::snprintf(nullptr, 0, format, t.pos.x, t.pos.y, t.pos.z, t.rot.x, t.rot.y, t.rot.z,
                                     t.scale.x, t.scale.y, t.scale.z);
    QByteArray text(length, '\0');
    std::snprintf(text.data(), static_cast<size_t>(length) + 1, format, t.pos.x, t.pos.y, t.pos.z, t.rot.x, t.rot.y,
                  t.rot.z, t.scale.x, t.scale.y, t.scale.z);
    return QString::fromLatin1(text);
}
