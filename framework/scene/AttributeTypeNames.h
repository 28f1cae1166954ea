#pragma once

#include "framework/CoreTypes.h"

#include <QString>
#include <QStringList>

// Ids of the attribute type table: a type's id is its position in AttributeTypeNames(),
// counted from 1.
enum class AttributeTypeId : u32
{
    String = 1,
    Int,
    Real,
    Color,
    Float2,
    Float3,
    Float4,
    Bool,
    UInt,
    Quat,
    AssetReference,
    AssetReferenceList,
    EntityReference,
    QVariant,
    QVariantList,
    Transform
};

// The process-wide attribute type names in id order ("string" first, "transform" last).
const QStringList& AttributeTypeNames();
// The name of an attribute type id; empty for an id outside the table.
QString AttributeTypeName(u32 typeId);
QString AttributeTypeName(AttributeTypeId typeId);
// The id of an attribute type name (letter case ignored); 0 for a name outside the table.
u32 AttributeTypeIdOf(const QString& typeName);
