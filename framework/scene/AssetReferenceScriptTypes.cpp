/*
 * Converts asset references, and lists of them, between C++ values and script objects that carry
 * the same fields as properties. Registration installs both pairs of converters in one engine, so
 * it has to be done for each engine that exchanges these types. The list converters use the
 * single-reference ones for each element.
 */
#include "framework/scene/AssetReferenceScriptTypes.h"

#include "framework/scene/AssetReference.h"

#include <QScriptEngine>

namespace
{
QScriptValue AssetReferenceToScript(QScriptEngine* engine, const AssetReference& reference)
{
    QScriptValue object = engine->newObject();
    object.setProperty("ref", reference.ref);
    object.setProperty("type", reference.type);
    return object;
}

// A script value wrapping a variant gives the value the variant holds (or an empty one).
void AssetReferenceFromScript(const QScriptValue& object, AssetReference& reference)
{
    if (object.isVariant())
    {
        // This assignment keeps a type the destination already has, while the property path below
        // overwrites both fields.
        reference = object.toVariant().value<AssetReference>();
        return;
    }
    reference.ref = object.property("ref").toString();
    reference.type = object.property("type").toString();
}

QScriptValue AssetReferenceListToScript(QScriptEngine* engine, const AssetReferenceList& list)
{
    QScriptValue refs = engine->newArray(static_cast<uint>(list.Size()));
    for (int i = 0; i < list.Size(); ++i)
        refs.setProperty(static_cast<quint32>(i), AssetReferenceToScript(engine, list.At(i)));
    QScriptValue object = engine->newObject();
    object.setProperty("refs", refs);
    object.setProperty("type", list.type);
    return object;
}

void AssetReferenceListFromScript(const QScriptValue& object, AssetReferenceList& list)
{
    if (object.isVariant())
    {
        list = object.toVariant().value<AssetReferenceList>();
        return;
    }
    list.refs.clear();
    const QScriptValue refs = object.property("refs");
    // When refs is absent or has no length, this gives 0 and the list ends up empty.
    const quint32 length = refs.property("length").toUInt32();
    for (quint32 i = 0; i < length; ++i)
    {
        // A fresh reference for each element starts with an empty type, so an element that wraps a
        // variant passes on its own type as well.
        AssetReference reference;
        AssetReferenceFromScript(refs.property(i), reference);
        list.Append(reference);
    }
    list.type = object.property("type").toString();
}
} // namespace

void RegisterAssetReferenceScriptTypes(QScriptEngine* engine)
{
    if (!engine)
        return;
    qScriptRegisterMetaType(engine, AssetReferenceToScript, AssetReferenceFromScript);
    qScriptRegisterMetaType(engine, AssetReferenceListToScript, AssetReferenceListFromScript);
}
