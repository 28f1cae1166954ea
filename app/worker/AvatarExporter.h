#pragma once

#include "app/worker/AvatarResult.h"


#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class ByteVectorDataStream;
class StagedOutput;
class TextureFileNamer;

// Writes one avatar as files Ogre's tools and engines load as they lie: STEM.mesh (its
// skeleton link naming STEM.skeleton, each submesh naming its material), STEM.skeleton when
// there are bones, STEM.material with every submesh material, and the textures those use
// (copied under their file names, suffixed where the folder holds another file of that name);
// and makes the content of STEM.json describing it all. Everything is built and checked
// before the first file appears; a failure leaves the folder as it was.
class AvatarExporter
{
public:
    explicit AvatarExporter(const AvatarResult& result);

    // Writes the files into folder (which must exist), all but STEM.json. False with Error()
    // set, and nothing written.
    bool Write(const QString& folder);
    // Why Write failed.
    const QString& Error() const { return error; }

    // The content of STEM.json.
    QJsonObject Report() const;
    // The content of STEM.material, as Write wrote it.
    QString MaterialScripts() const;
    // Its "messages": the counts of result's error and warning lines, and the lines.
    static QJsonObject MessagesReport(const AvatarResult& result);
    // The avatar's file names in writing order: Write's and STEM.json (a texture the folder
    // held already is not among them).
    QStringList FileNames() const;
    // The files named after the avatar's stem (STEM.skeleton, STEM.mesh, STEM.material,
    // STEM.json), in writing order, which replace earlier ones of their names; no texture takes one.
    QStringList OwnFileNames() const;

private:
    // The mesh's poses (name, submesh, vertices moved) and its pose animations, for the report.
    QJsonArray PoseReport() const;
    QJsonArray PoseAnimationReport() const;
    // The levels of detail: each level's figures, the vertex cache's miss ratios and the notes.
    void AddLodReport(QJsonObject& report) const;

    // One material as written: its name in the files, its script and the texture files it uses.
    struct ExportedMaterial
    {
        QString name;
        QString script;
        QStringList textures;
    };

    // Names the materials and textures (texture names free in namer's folder) and makes the
    // material scripts; false with error set.
    bool Plan(TextureFileNamer& namer);
    // Name in the written files of the material with this asset name.
    QString ExportedMaterialName(const QString& materialRef) const;
    // The script of material under exportName, its texture names replaced by file names.
    QString MaterialScript(const Ogre::MaterialPtr& material, const QString& exportName, QStringList& textures,
                           TextureFileNamer& namer);
    // The file name a texture is written under, claimed from namer; empty with error set when
    // the texture's file is not known or cannot be read.
    QString TextureFileName(const QString& textureName, TextureFileNamer& namer);

    // Records why writing failed; false.
    bool Fail(const QString& why);
    // Each stages its files in output; false with error set.
    bool StageSkeleton(StagedOutput& output);
    bool StageMesh(StagedOutput& output);
    bool StageMaterials(StagedOutput& output);
    bool StageTextures(StagedOutput& output);
    // Stages fileName with what serialize writes into a memory stream; false with error set.
    bool StageSerialized(StagedOutput& output, const QString& fileName,
                         const std::function<void(const std::shared_ptr<ByteVectorDataStream>&)>& serialize);

    const AvatarResult& result;
    QVector<QString> submeshMaterialNames;        // by submesh index; empty for none
    QVector<ExportedMaterial> materials;          // distinct materials in submesh order
    QMap<QString, QString> textureFileNames;      // Ogre texture name -> its file name in the folder
    QMap<QString, QString> textureSources;        // file name -> source file, for each texture file to write
    QString error;
};
