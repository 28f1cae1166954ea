#pragma once

#include <QString>

// Orders texts ignoring letter case: the key order of every map keyed by an asset reference.
struct QStringLessNoCase
{
    bool operator()(const QString& a, const QString& b) const { return a.compare(b, Qt::CaseInsensitive) < 0; }
};
