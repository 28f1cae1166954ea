#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantList>

// An asset reference value: the reference text and the asset type name (may be empty).
// Assignment keeps a type the destination already has: it copies ref always and type
// only into an empty type.
struct AssetReference
{
    AssetReference() = default;
    explicit AssetReference(const QString& reference) : ref(reference) {}
    AssetReference(const QString& reference, const QString& assetType) : ref(reference), type(assetType) {}
    AssetReference(const AssetReference& rhs) = default;

    AssetReference& operator=(const AssetReference& rhs)
    {
        ref = rhs.ref;
        if (type.isEmpty())
            type = rhs.type;
        return *this;
    }

    bool operator==(const AssetReference& rhs) const { return ref == rhs.ref && type == rhs.type; }
    bool operator!=(const AssetReference& rhs) const { return !(*this == rhs); }

    QString ref;
    QString type;
};
Q_DECLARE_METATYPE(AssetReference)

// A list of asset references (each element a QVariant holding an AssetReference) with one
// type for the whole list; assignment keeps a type the destination already has.
struct AssetReferenceList
{
    AssetReferenceList() = default;
    explicit AssetReferenceList(const QString& listType) : type(listType) {}
    AssetReferenceList(const AssetReferenceList& rhs) = default;

    AssetReferenceList& operator=(const AssetReferenceList& rhs)
    {
        refs = rhs.refs;
        if (type.isEmpty())
            type = rhs.type;
        return *this;
    }

    bool operator==(const AssetReferenceList& rhs) const { return refs == rhs.refs && type == rhs.type; }
    bool operator!=(const AssetReferenceList& rhs) const { return !(*this == rhs); }

    void Append(const AssetReference& reference) { refs.append(QVariant::fromValue(reference)); }
    int Size() const { return refs.size(); }
    bool IsEmpty() const { return refs.isEmpty(); }
    // The reference at index i (an empty reference for an element of another kind).
    AssetReference At(int i) const { return refs.value(i).value<AssetReference>(); }

    QVariantList refs;
    QString type;
};
Q_DECLARE_METATYPE(AssetReferenceList)
