#pragma once

#include <QString>

// Optional descriptive data about an attribute. Attributes only point to it (they neither
// own nor free it) and copy the pointer when cloned.
struct AttributeMetadata
{
    QString description;
};
