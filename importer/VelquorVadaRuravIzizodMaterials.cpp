#include "importer/VelquorVadaRuravIzizod.h"

#include "framework/Exception.h"
#include "framework/asset/AssetAPI.h"
#include "framework/asset/AssetRefParsing.h"
#include "framework/asset/FileBytes.h"
#include "framework/asset/IAsset.h"
#include "framework/asset/IAssetTransfer.h"
#include "framework/diagnostics/LoggingFunctions.h"
#include "importer/ModelFormat.h"
#include "platform/asset/AssetCache.h"
#include "platform/asset/FileReadRule.h"
#include "platform/render/TextureAsset.h"

#include <OgreException.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreTechnique.h>

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <assimp/GltfMaterial.h>
#include <assimp/material.h>
#include <assimp/scene.h>

namespace
{
const char* const vertexColorMaterialName = "vertexcolor.material";

// Reads a colour key of the material; false when the key is absent.
bool GetColour(const aiMaterial* material, const char* key, unsigned type, unsigned index, Ogre::ColourValue& colour)
{
    aiColor4D value;
    if (material->Get(key, type, index, value) != AI_SUCCESS)
        return false;
    colour = Ogre::ColourValue(value.r, value.g, value.b, value.a);
    return true;
}

// Backslashes become slashes, then one leading "./" is dropped. Parent-folder segments
// stay: "../textures/skin.png" beside "models/" is a common layout.
QString CleanTexturePath(QString path)
{
    path.replace('\\', '/');
    if (path.startsWith("./"))
        path.remove(0, 2);
    return path;
}

// A "file://" URL as the local path it names; any other path unchanged.
QString WithoutFileScheme(const QString& path)
{
    return path.startsWith("file://", Qt::CaseInsensitive) ? path.mid(7) : path;
}

// The text after the last "/", or all of it.
QString FileNameOf(const QString& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// Technique 0, pass 0 of a material, or null when the material has none.
Ogre::Pass* FirstPass(const Ogre::MaterialPtr& material)
{
    if (!material || material->getNumTechniques() == 0)
        return nullptr;
    Ogre::Technique* technique = material->getTechnique(0);
    return technique->getNumPasses() > 0 ? technique->getPass(0) : nullptr;
}
} // namespace

bool VelquorVadaRuravIzizod::IsTransferredRef(const QString& ref)
{
    return ref.startsWith("http://") || ref.startsWith("https://") || ref.startsWith("local://");
}

QString VelquorVadaRuravIzizod::DiffuseTexturePath(const aiMaterial* material)
{
    aiString path;
    if (material->Get(AI_MATKEY_TEXTURE(aiTextureType_DIFFUSE, 0), path) != AI_SUCCESS)
        return QString();
    return QString::fromUtf8(path.C_Str());
}

Ogre::MaterialPtr VelquorVadaRuravIzizod::CreateMaterial(const std::string& ogreName, const aiMaterial* material,
                                                         const QString& diskSource, const QString& sourceName)
{
    const QString texturePath = DiffuseTexturePath(material);

    Ogre::MaterialPtr result = Ogre::MaterialManager::getSingleton().create(
        ogreName, Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME, true);
    Ogre::ColourValue colour = Ogre::ColourValue::White;
    // A textured material takes its colour from the texture: its ambient stays white.
    if (texturePath.isEmpty())
        GetColour(material, AI_MATKEY_COLOR_AMBIENT, colour);
    result->setAmbient(colour.r, colour.g, colour.b);
    if (GetColour(material, AI_MATKEY_COLOR_DIFFUSE, colour))
        result->setDiffuse(colour.r, colour.g, colour.b, colour.a);
    if (GetColour(material, AI_MATKEY_COLOR_SPECULAR, colour))
        result->setSpecular(colour.r, colour.g, colour.b, colour.a);
    if (GetColour(material, AI_MATKEY_COLOR_EMISSIVE, colour))
        result->setSelfIllumination(colour.r, colour.g, colour.b);
    float shininess = 0.0f;
    if (material->Get(AI_MATKEY_SHININESS, shininess) == AI_SUCCESS)
        result->setShininess(shininess);
    int twoSided = 0;
    if (material->Get(AI_MATKEY_TWOSIDED, twoSided) == AI_SUCCESS && twoSided != 0)
        result->setCullingMode(Ogre::CULL_NONE);
    ApplyAlphaMode(material, result);

    if (texturePath.isEmpty())
    {
        result->load();
        return result;
    }
    const bool gltf = IsGltf(ModelFormatFromRef(sourceName));
    // A COLLADA file's embedded textures are not taken from the scene: the material stays untextured.
    if (!gltf && scene && scene->mNumTextures > 0)
        return result;
    // glTF's texCoord; COLLADA's texture units keep reading the first set, as they always have.
    int coordSet = 0;
    if (gltf && material->Get(AI_MATKEY_UVWSRC(aiTextureType_DIFFUSE, 0), coordSet) == AI_SUCCESS && coordSet > 0)
        state.textureCoordSets[ogreName] = static_cast<unsigned>(coordSet);
    // glTF's images held in the file (a buffer view, a data: URI) are Assimp's embedded "*N".
    if (gltf && texturePath.startsWith('*'))
    {
        QString file;
        const QString textureRef = EmbeddedTextureRef(texturePath, sourceName, file);
        if (textureRef.isEmpty())
            return result;
        pendingTextures[textureRef].append(QString::fromStdString(ogreName));
        RequestTexture(textureRef, file);
        return result;
    }

    const QString cleanedPath = CleanTexturePath(texturePath);
    const QString textureRef = ResolveTextureRef(cleanedPath, diskSource, sourceName);
    if (textureRef.isEmpty())
    {
        LogError("[VelquorVadaRuravIzizod]: Could not resolve texture reference from " + cleanedPath + " with parent " +
                 sourceName);
        return result;
    }
    if (!IsTextureFileAllowed(textureRef, diskSource, sourceName))
    {
        state.texturesOutsideRoot.append(FileReadRule::CanonicalPath(textureRef)); // named as the refusal names it
        return result;
    }
    pendingTextures[textureRef].append(QString::fromStdString(ogreName));
    RequestTexture(textureRef);
    return result;
}

QString VelquorVadaRuravIzizod::EmbeddedTextureRef(const QString& texturePath, const QString& sourceName,
                                                   QString& file) const
{
    bool number = false;
    const unsigned index = texturePath.mid(1).toUInt(&number);
    const aiTexture* texture = number && scene && index < scene->mNumTextures ? scene->mTextures[index] : nullptr;
    // A compressed image (height 0) holds mWidth bytes; decoded texels are not a file to write.
    if (!texture || texture->mHeight != 0 || !texture->pcData)
    {
        LogError("[VelquorVadaRuravIzizod]: " + sourceName + " names the embedded texture " + texturePath +
                 ", which it does not hold as an image file");
        return QString();
    }
    const u8* bytes = reinterpret_cast<const u8*>(texture->pcData);
    const size_t numBytes = texture->mWidth;
    // The bytes tell the format, not the type the file declares.
    QString suffix = QString::fromStdString(TextureAsset::SignatureSuffix(bytes, numBytes));
    if (suffix.isEmpty())
        suffix = QString::fromLatin1(texture->achFormatHint).toLower();
    QString name = AssetRefToFileName(QString::fromUtf8(texture->mFilename.C_Str()).trimmed());
    if (name.isEmpty())
        name = QFileInfo(FileNameOf(sourceName)).completeBaseName() + '-' + QString::number(index);
    if (!suffix.isEmpty() && !name.endsWith('.' + suffix, Qt::CaseInsensitive))
        name += '.' + suffix;
    const QString textureRef = "generated://" + AssetRefToFileName(sourceName) + '/' + name;
    AssetCache* cache = assetApi->GetAssetCache();
    QString reason;
    try
    {
        file = cache && cache->MakeDirectory() ? cache->CacheFilePath(textureRef)
                                               : assetApi->GenerateTemporaryNonexistingAssetFilename(name);
    }
    catch (const Exception&)
    {
        reason = "no file name is left for it";
    }
    if (reason.isEmpty() && WriteFileBytes(file, bytes, numBytes, &reason))
        return textureRef;
    LogError("[VelquorVadaRuravIzizod]: Could not write the embedded texture " + texturePath + " of " + sourceName +
             ": " + reason);
    return QString();
}

void VelquorVadaRuravIzizod::ApplyAlphaMode(const aiMaterial* material, const Ogre::MaterialPtr& result)
{
    aiString mode;
    if (material->Get(AI_MATKEY_GLTF_ALPHAMODE, mode) != AI_SUCCESS)
        return;
    if (std::strcmp(mode.C_Str(), "BLEND") == 0)
    {
        result->setSceneBlending(Ogre::SBT_TRANSPARENT_ALPHA);
        result->setDepthWriteEnabled(false);
    }
    else if (std::strcmp(mode.C_Str(), "MASK") == 0)
    {
        float cutoff = 0.5f; // glTF's default
        material->Get(AI_MATKEY_GLTF_ALPHACUTOFF, cutoff);
        const float level = std::round(std::clamp(cutoff, 0.0f, 1.0f) * 255.0f);
        if (Ogre::Pass* pass = FirstPass(result))
            pass->setAlphaRejectSettings(Ogre::CMPF_GREATER_EQUAL, static_cast<unsigned char>(level));
    }
}

QString VelquorVadaRuravIzizod::ResolveTextureRef(const QString& cleanedPath, const QString& diskSource,
                                                  const QString& sourceName) const
{
    switch (AssetAPI::ParseAssetRef(sourceName))
    {
    case AssetAPI::LocalPath:
    {
        const QString modelFolder = diskSource.left(diskSource.lastIndexOf('/') + 1);
        const QString path = WithoutFileScheme(cleanedPath);
        if (AssetAPI::ParseAssetRef(path) != AssetAPI::LocalPath)
            return modelFolder + path;
        // A path from another machine (C:/Users/...) is looked for beside the model.
        return QFileInfo(path).isFile() ? path : modelFolder + FileNameOf(path);
    }
    case AssetAPI::LocalUrl:
        return "local://" + FileNameOf(cleanedPath);
    case AssetAPI::ExternalUrl:
    {
        // A model from elsewhere may not make this host read a file of its own disk, whether
        // named by a path, a local:// or file:// reference or a storage: its textures are remote too.
        const QString resolved = assetApi->ResolveAssetRef(sourceName, cleanedPath);
        return AssetAPI::ParseAssetRef(resolved) == AssetAPI::ExternalUrl ? resolved : QString();
    }
    case AssetAPI::RelativePath:
        return assetApi->ResolveAssetRef(sourceName, cleanedPath);
    case AssetAPI::NamedStorage:
        break;
    }
    return QString();
}

bool VelquorVadaRuravIzizod::IsTextureFileAllowed(const QString& textureRef, const QString& diskSource,
                                                  const QString& sourceName) const
{
    // A model file could otherwise name any image this process may read and have it copied
    // into the output; models from URLs never get a local file at all.
    const AssetAPI::RefKind kind = AssetAPI::ParseAssetRef(sourceName);
    if ((kind != AssetAPI::LocalPath && kind != AssetAPI::RelativePath) || IsTransferredRef(textureRef))
        return true;
    const FileReadRule rule = FileReadRule::ForModelTextures(assetApi->TextureRoot(), diskSource);
    if (rule.Allows(textureRef))
        return true;
    LogError("[VelquorVadaRuravIzizod]: " + rule.TextureRefusal(textureRef));
    return false;
}

Ogre::MaterialPtr VelquorVadaRuravIzizod::VertexColorMaterial()
{
    Ogre::MaterialManager& manager = Ogre::MaterialManager::getSingleton();
    // Nothing loads the shared material; once made it is returned as it is, loaded or not,
    // since a second material of the same name cannot be created.
    if (Ogre::MaterialPtr existing =
            manager.getByName(vertexColorMaterialName, Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME))
        return existing;
    Ogre::MaterialPtr material =
        manager.create(vertexColorMaterialName, Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME, true);
    material->setCullingMode(Ogre::CULL_NONE);
    FirstPass(material)->setVertexColourTracking(Ogre::TVC_AMBIENT | Ogre::TVC_DIFFUSE | Ogre::TVC_SPECULAR);
    return material;
}

void VelquorVadaRuravIzizod::RequestTexture(const QString& textureRef, const QString& file)
{
    const QString path = file.isEmpty() ? textureRef : file;
    if (IsTransferredRef(textureRef))
    {
        // A fresh transfer, so that a changed texture is fetched again; the disk source stays.
        assetApi->ForgetAsset(textureRef, false);
        AssetTransferPtr transfer = assetApi->RequestAsset(textureRef, "Texture", true);
        if (transfer)
        {
            connect(transfer.get(), &IAssetTransfer::Succeeded, this, &VelquorVadaRuravIzizod::OnTextureLoaded,
                    Qt::UniqueConnection);
            connect(transfer.get(), &IAssetTransfer::Failed, this, &VelquorVadaRuravIzizod::OnTextureLoadFailed,
                    Qt::UniqueConnection);
            return;
        }
    }
    else if (AssetPtr asset = assetApi->CreateNewAsset("Texture", textureRef))
    {
        asset->SetDiskSource(path);
        if (asset->LoadFromFile(path))
        {
            ApplyTexture(textureRef);
            return;
        }
    }
    pendingTextures.remove(textureRef);
    LogError("[VelquorVadaRuravIzizod]: Failed to load texture file " + textureRef);
}

void VelquorVadaRuravIzizod::ApplyTexture(const QString& textureRef)
{
    auto entry = pendingTextures.find(textureRef);
    if (entry != pendingTextures.end())
    {
        const std::string textureName = SanitizeAssetRef(textureRef.toStdString());
        for (const QString& materialName : entry.value())
            ApplyTextureToMaterial(textureRef, textureName, materialName.toStdString());
        pendingTextures.erase(entry);
    }
    CheckCompletion();
}

void VelquorVadaRuravIzizod::ApplyTextureToMaterial(const QString& textureRef, const std::string& textureName,
                                                    const std::string& materialName)
{
    Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().getByName(
        materialName, Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
    Ogre::Pass* pass = FirstPass(material);
    if (!pass)
    {
        LogWarning("[VelquorVadaRuravIzizod]: Could not apply texture, material not prepared: " + textureRef);
        return;
    }
    // Runs inside the texture slots: an engine failure is reported here, never passed on.
    try
    {
        const auto coordSet = state.textureCoordSets.find(materialName);
        pass->createTextureUnitState(textureName, coordSet == state.textureCoordSets.end() ? 0 : coordSet->second);
        material->load();
    }
    catch (const Ogre::Exception& e)
    {
        LogError("[VelquorVadaRuravIzizod]: Could not apply texture " + textureRef + ": " +
                 QString::fromStdString(e.getDescription()));
    }
}

void VelquorVadaRuravIzizod::OnTextureLoaded(AssetPtr asset)
{
    ApplyTexture(asset ? asset->Name() : QString());
}

void VelquorVadaRuravIzizod::OnTextureLoadFailed(IAssetTransfer* transfer, QString)
{
    if (transfer)
        pendingTextures.remove(transfer->SourceUrl());
    CheckCompletion();
}
