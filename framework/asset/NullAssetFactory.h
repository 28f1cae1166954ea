#pragma once

#include "framework/asset/IAssetTypeFactory.h"

// Marks a type whose assets this host does not make: creating or requesting an unregistered
// asset of the type gives null without a message.
class NullAssetFactory : public IAssetTypeFactory
{
public:
    // Answers to the type name (and the given suffixes).
    explicit NullAssetFactory(const QString& type, const QStringList& fileExtensions = QStringList()) :
        typeName(type), extensions(fileExtensions)
    {
    }

    QString Type() const override { return typeName; }
    QStringList FileExtensions() const override { return extensions; }
    // Always null.
    AssetPtr CreateEmptyAsset(AssetAPI*, const QString&) override { return AssetPtr(); }

private:
    QString typeName;
    QStringList extensions;
};
