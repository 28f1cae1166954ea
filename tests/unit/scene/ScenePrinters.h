#pragma once

// Readable failure output for the scene model's value types.
#include "framework/scene/AssetReference.h"

#include <ostream>

inline void PrintTo(const AssetReference& reference, std::ostream* os)
{
    *os << "AssetReference(\"" << reference.ref.toStdString() << "\", \"" << reference.type.toStdString() << "\")";
}
