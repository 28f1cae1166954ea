#pragma once

#include "framework/asset/IAssetTypeFactory.h"

#include <boost/make_shared.hpp>

// The type factory of an asset class T constructible as T(AssetAPI*, type, name).
template <class T>
class GenericAssetFactory : public IAssetTypeFactory
{
public:
    // Makes assets of the type name, claiming references with the given suffixes.
    GenericAssetFactory(const QString& type, const QStringList& fileExtensions = QStringList()) :
        typeName(type), extensions(fileExtensions)
    {
    }

    QString Type() const override { return typeName; }
    QStringList FileExtensions() const override { return extensions; }
    // A new T(owner, type, name).
    AssetPtr CreateEmptyAsset(AssetAPI* owner, const QString& name) override
    {
        return boost::make_shared<T>(owner, typeName, name);
    }

private:
    QString typeName;
    QStringList extensions;
};
