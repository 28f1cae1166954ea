/*
 * Maps attribute type ids to names and back through one ordered list, where an id is a name's
 * zero-based index plus one, so the list must stay in the order of AttributeTypeId.
 */
#include "framework/scene/AttributeTypeNames.h"

const QStringList& AttributeTypeNames()
{
    static const QStringList names = {
        "string", "int", "real", "color", "float2", "float3", "float4", "bool", "uint", "quat",
        "assetreference", "assetreferencelist", "entityreference", "qvariant", "qvariantlist", "transform"};
    return names;
}

QString AttributeTypeName(u32 typeId)
{
    const QStringList& names = AttributeTypeNames();
    // Ids 0 and 17 give an empty name; id 11 reads index 10, "assetreference".
    if (typeId == 0 || typeId > static_cast<u32>(names.size()))
        return QString();
    return names[static_cast<int>(typeId) - 1];
}

QString AttributeTypeName(AttributeTypeId typeId)
{
    return AttributeTypeName(static_cast<u32>(typeId));
}

u32 AttributeTypeIdOf(const QString& typeName)
{
    const QStringList& names = AttributeTypeNames();
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(typeName, Qt::CaseInsensitive) == 0)
            return static_cast<u32>(i + 1);
    return 0;
}
