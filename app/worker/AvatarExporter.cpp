/*
 * Writes a converted avatar as Ogre files into a folder and describes it as JSON. Write reserves
 * the avatar's own file names, has Plan name the materials and textures, stages skeleton, mesh,
 * materials and texture copies, and ends with one Commit. Plan must run before the staging, Report
 * and FileNames, because they read the submesh names, scripts and texture sources it collects. A
 * step that fails leaves its reason in error and returns false, and Write then stops.
 */
#include "app/worker/AvatarExporter.h"

#include "app/batch/MaterialScriptText.h"
#include "app/batch/StagedOutput.h"
#include "app/batch/TextureFileNamer.h"
#include "platform/render/ByteVectorDataStream.h"
#include "platform/render/MeshFileWriter.h"
#include "platform/render/RenamedMeshLinks.h"

#include <OgreAnimation.h>
#include <OgreAnimationTrack.h>
#include <OgreBone.h>
#include <OgreException.h>
#include <OgreHardwareIndexBuffer.h>
#include <OgreMaterialSerializer.h>
#include <OgrePass.h>
#include <OgrePose.h>
#include <OgreSkeletonSerializer.h>
#include <OgreSubMesh.h>
#include <OgreTechnique.h>
#include <OgreTextureUnitState.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>

#include <functional>

namespace
{
QJsonArray ToJson(const float3& v)
{
    return QJsonArray{v.x, v.y, v.z};
}

// Runs an Ogre call; false with the exception's description in error when it throws.
// A measured figure in six significant digits: a float's, without the digits its widening to
// double would show.
double Figure(float value)
{
    // 0.1f widened to double would show as 0.10000000149011612; by way of six digits it is 0.1
    // again.
    return QString::number(static_cast<double>(value), 'g', 6).toDouble();
}

// Runs call and turns an Ogre exception into a text that begins with what; exceptions of other
// types pass through to the caller. On success error is left as it was.
bool Guarded(const std::function<void()>& call, const QString& what, QString& error)
{
    try
    {
        call();
        return true;
    }
    catch (const Ogre::Exception& e)
    {
        error = what + QStringLiteral(": ") + QString::fromStdString(e.getDescription());
        return false;
    }
}

} // namespace

AvatarExporter::AvatarExporter(const AvatarResult& avatarResult) :
    result(avatarResult)
{
}

QString AvatarExporter::ExportedMaterialName(const QString& materialRef) const
{
    // Material assets are named after the mesh asset: "<mesh asset>.<index>.material".
    const int meshSuffix = materialRef.lastIndexOf(QStringLiteral(".mesh"), -1, Qt::CaseInsensitive);
    // With the stem hero, body.mesh.0.material becomes hero.0.material: the 5 skips ".mesh" and
    // keeps the dot after it. The last ".mesh" counts, in any case of letters.
    if (meshSuffix >= 0)
        return result.stem + materialRef.mid(meshSuffix + 5);
    // Without a mesh name, what follows the last slash is kept: lib/skin.material becomes
    // hero.skin.material.
    return result.stem + QLatin1Char('.') + materialRef.section(QLatin1Char('/'), -1);
}

// Gives each submesh with a material its exported name and builds one script per name, claiming
// texture file names from namer on the way. It clears its earlier results first, so it can run
// again. It does not clear error, which has to be empty when it starts.
bool AvatarExporter::Plan(TextureFileNamer& namer)
{
    submeshMaterialNames.clear();
    materials.clear();
    textureFileNames.clear();
    textureSources.clear();
    const int numSubMeshes = result.mesh->getNumSubMeshes();
    submeshMaterialNames.resize(numSubMeshes);
    QMap<QString, int> materialIndexes;
    // The material list may be shorter than the mesh's submeshes: those beyond it, like those with
    // a null material, keep an empty name, which Report shows as null.
    for (int i = 0; i < numSubMeshes && i < result.submeshMaterials.size(); ++i)
    {
        const Ogre::MaterialPtr& material = result.submeshMaterials[i];
        if (!material)
            continue;
        const QString name = ExportedMaterialName(result.submeshMaterialRefs.value(i));
        submeshMaterialNames[i] = name;
        // Submeshes whose references give the same name share one script, made from the first
        // one's material.
        if (materialIndexes.contains(name))
            continue;
        ExportedMaterial exported;
        exported.name = name;
        exported.script = MaterialScript(material, name, exported.textures, namer);
        // An empty script is not the test: error tells whether MaterialScript failed, so a reason
        // left from before would stop the plan here.
        if (!error.isEmpty())
            return false;
        materialIndexes[name] = materials.size();
        materials.append(exported);
    }
    return true;
}

// Lets Ogre write the material as text, then edits that text: first the name in its header, then
// each texture name. The material itself is left unchanged. On failure it returns an empty string
// with error set; textures receives the file names the script uses.
QString AvatarExporter::MaterialScript(const Ogre::MaterialPtr& material, const QString& exportName,
                                       QStringList& textures, TextureFileNamer& namer)
{
    QString script;
    if (!Guarded([&] {
            Ogre::MaterialSerializer serializer;
            // true empties the serializer's queue first, false leaves out values that equal Ogre's
            // defaults.
            serializer.queueForExport(material, true, false);
            script = QString::fromStdString(serializer.getQueuedAsString());
        }, QStringLiteral("cannot write material %1").arg(exportName), error))
        return QString();

    // The multiline option lets ^ and $ match at each line, so the header is found wherever it
    // stands; the whole line is replaced, not the name alone.
    static const QRegularExpression header(QStringLiteral("^material\\s+.*$"), QRegularExpression::MultilineOption);
    script.replace(header, QStringLiteral("material ") + MaterialScriptText::Word(exportName));
    for (auto* technique : material->getTechniques())
        for (auto* pass : technique->getPasses())
            for (auto* unit : pass->getTextureUnitStates())
            {
                const QString textureName = QString::fromStdString(unit->getTextureName());
                if (textureName.isEmpty())
                    continue;
                const QString fileName = TextureFileName(textureName, namer);
                // TextureFileName has already set error, which Plan then finds.
                if (fileName.isEmpty())
                    return QString();
                // Several texture units may use one file; it is listed once.
                if (!textures.contains(fileName))
                    textures << fileName;
                // Each renaming works on the text the one before it left, so script has to be
                // carried along.
                script = MaterialScriptText::RenameTexture(script, textureName, fileName);
            }
    return script;
}

// Finds the file name under which a texture is exported, and notes its source when it has to be
// copied. The answer is kept per texture name, so a texture used by several materials is read and
// claimed once. Returns an empty string with error set when the source is unknown or cannot be
// read.
QString AvatarExporter::TextureFileName(const QString& textureName, TextureFileNamer& namer)
{
    if (textureFileNames.contains(textureName))
        return textureFileNames.value(textureName);
    const QString source = result.textureFiles.value(textureName);
    if (source.isEmpty())
    {
        error = QStringLiteral("the file of texture %1 is not known").arg(textureName);
        return QString();
    }
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
    {
        error = QStringLiteral("cannot read %1: %2").arg(QDir::toNativeSeparators(source), file.errorString());
        return QString();
    }
    // The whole content is read because Claim takes it along with the wished name.
    const QByteArray bytes = file.readAll();
    bool present = false;
    // The wished name is the one in result.textureFileNames, or else the source's own:
    // tex/skin.png asks for skin.png. The member textureFileNames, by contrast, holds the names
    // that Claim returned.
    const QString fileName = namer.Claim(result.textureFileNames.value(textureName, QFileInfo(source).fileName()), bytes, present);
    textureFileNames[textureName] = fileName;
    // A file that Claim reports as present is named in the script but not copied, and so FileNames
    // does not list it either.
    if (!present)
        textureSources[fileName] = source;
    return fileName;
}

// An avatar without a skeleton has nothing to stage here, which counts as success.
bool AvatarExporter::StageSkeleton(StagedOutput& output)
{
    if (!result.skeleton)
        return true;
    return StageSerialized(output, result.stem + QStringLiteral(".skeleton"),
                           [&](const std::shared_ptr<ByteVectorDataStream>& stream) {
                               Ogre::SkeletonSerializer().exportSkeleton(result.skeleton.get(), stream);
                           });
}

bool AvatarExporter::StageMesh(StagedOutput& output)
{
    // Must be the name under which StageSkeleton stages the skeleton, since it goes into the
    // mesh's link; without a skeleton it is empty.
    const QString skeletonName = result.skeleton ? result.stem + QStringLiteral(".skeleton") : QString();
    return StageSerialized(output, result.stem + QStringLiteral(".mesh"),
                           [&](const std::shared_ptr<ByteVectorDataStream>& stream) {
                               // A named object, so that it lives until Export has returned; a
                               // temporary would be gone before the mesh is written.
                               RenamedMeshLinks links(result.mesh, skeletonName, submeshMaterialNames);
                               MeshFileWriter::Export(*result.mesh, stream);
                           });
}

// The common path of StageSkeleton and StageMesh: serialize fills a memory stream, whose bytes are
// then staged as fileName. An Ogre exception ends it before anything is staged.
bool AvatarExporter::StageSerialized(StagedOutput& output, const QString& fileName,
                                     const std::function<void(const std::shared_ptr<ByteVectorDataStream>&)>& serialize)
{
    // Serialized into memory and staged in one write of those bytes: Ogre 1.12's serializers
    // (Serializer::writeData) make a stream call for every few bytes, which on a file costs more
    // than the serializing itself.
    auto stream = std::make_shared<ByteVectorDataStream>();
    if (!Guarded([&] { serialize(stream); }, QStringLiteral("cannot write %1").arg(fileName), error))
        return false;
    // fromRawData does not copy: bytes points into the stream's memory, so stream has to outlive
    // the AddBytes call.
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(stream->Data()), static_cast<int>(stream->size()));
    // Fail returns false, so this gives true when the bytes were staged, and otherwise false with
    // the output's reason taken over.
    return output.AddBytes(fileName, bytes) || Fail(output.Error());
}

// Joins the scripts in the order in which Plan met their materials; they share one file.
QString AvatarExporter::MaterialScripts() const
{
    QString scripts;
    for (const ExportedMaterial& material : materials)
        scripts += material.script;
    return scripts;
}

// Stages the file even when no submesh has a material; it is then empty, in keeping with
// OwnFileNames, which lists it in any case.
bool AvatarExporter::StageMaterials(StagedOutput& output)
{
    if (!output.AddBytes(result.stem + QStringLiteral(".material"), MaterialScripts().toUtf8()))
        return Fail(output.Error());
    return true;
}

// The key is the exported file name and the value the path of its source, so two textures that
// were given one name lead to a single copy.
bool AvatarExporter::StageTextures(StagedOutput& output)
{
    for (auto it = textureSources.cbegin(); it != textureSources.cend(); ++it)
        if (!output.AddCopy(it.key(), it.value()))
            return Fail(output.Error());
    return true;
}

// Stages no .json file, although that name is reserved with the others: its content comes from
// Report.
bool AvatarExporter::Write(const QString& folder)
{
    // A reason left from an earlier call would make Plan fail at its first material.
    error.clear();
    if (!result.mesh)
        return Fail(QStringLiteral("there is no mesh to write"));
    TextureFileNamer namer(folder);
    // Reserved before Plan claims any texture name, so that the namer knows the avatar's own names
    // first.
    for (const QString& name : OwnFileNames())
        namer.Reserve(name);
    if (!Plan(namer))
        return false;
    StagedOutput output(folder);
    // Stops at the first step that fails, and Commit is then not reached.
    if (!StageSkeleton(output) || !StageMesh(output) || !StageMaterials(output) || !StageTextures(output))
        return false;
    return output.Commit() || Fail(output.Error());
}

bool AvatarExporter::Fail(const QString& why)
{
    error = why;
    return false;
}

QStringList AvatarExporter::FileNames() const
{
    QStringList names = OwnFileNames();
    // Inserts before the last name, so the .json file stays at the end: hero.mesh, hero.material,
    // skin.png, hero.json.
    for (const QString& texture : textureSources.keys())
        names.insert(names.size() - 1, texture);
    return names;
}

// The .json name has to come last, because FileNames inserts the textures just before it.
QStringList AvatarExporter::OwnFileNames() const
{
    QStringList names;
    if (result.skeleton)
        names << result.stem + QStringLiteral(".skeleton");
    names << result.stem + QStringLiteral(".mesh") << result.stem + QStringLiteral(".material")
          << result.stem + QStringLiteral(".json");
    return names;
}

QJsonArray AvatarExporter::PoseReport() const
{
    QJsonArray poses;
    // Ogre numbers a pose's target from 1, with 0 for the shared vertices, so submesh 0 has target
    // 1 and a pose on shared vertices is reported as -1.
    for (const Ogre::Pose* pose : result.mesh->getPoseList())
        poses.append(QJsonObject{{"name", QString::fromStdString(pose->getName())},
                                 {"submesh", pose->getTarget() - 1},
                                 {"vertices", static_cast<int>(pose->getVertexOffsets().size())}});
    return poses;
}

QJsonArray AvatarExporter::PoseAnimationReport() const
{
    QJsonArray animations;
    for (unsigned short i = 0; i < result.mesh->getNumAnimations(); ++i)
    {
        const Ogre::Animation* animation = result.mesh->getAnimation(i);
        // The sum over the vertex tracks: two tracks of 10 keyframes give 20.
        int keyframes = 0;
        for (const auto& track : animation->_getVertexTrackList())
            keyframes += track.second->getNumKeyFrames();
        animations.append(QJsonObject{{"name", QString::fromStdString(animation->getName())},
                                      {"length", animation->getLength()},
                                      {"tracks", static_cast<int>(animation->getNumVertexTracks())},
                                      {"keyframes", keyframes}});
    }
    return animations;
}

// Adds three keys to report: the levels, the cache figures of the whole, and the notes. Report
// calls it only when there are levels, so a reader has to expect these keys to be absent.
void AvatarExporter::AddLodReport(QJsonObject& report) const
{
    QJsonArray levels;
    for (size_t l = 0; l < result.lod.levels.size(); ++l)
    {
        const LodLevel& level = result.lod.levels[l];
        // The counts are cast to double, JSON's kind of number, which holds whole numbers exactly
        // up to 2 to the power of 53.
        levels.append(QJsonObject{{"level", static_cast<int>(l)},
                                  {"triangles", static_cast<double>(level.triangles)},
                                  {"distance", Figure(level.distance)},
                                  {"maxError", Figure(level.maxError)},
                                  {"p99Error", Figure(level.p99Error)},
                                  {"boundaryEdges", static_cast<double>(level.boundaryEdges)},
                                  {"cacheMissBefore", Figure(level.acmrBefore)},
                                  {"cacheMissAfter", Figure(level.acmrAfter)}});
    }
    report.insert("lod", levels);
    report.insert("lodCacheMiss", QJsonObject{{"before", Figure(result.lod.acmrBefore)},
                                              {"after", Figure(result.lod.acmrAfter)}});
    report.insert("lodNotes", QJsonArray::fromStringList(result.lod.notes));
}

// Uses only the result passed in, not the exporter's own state, so it needs neither a mesh nor a
// plan.
QJsonObject AvatarExporter::MessagesReport(const AvatarResult& result)
{
    return QJsonObject{{"errors", result.errors}, {"warnings", result.warnings},
                       {"lines", QJsonArray::fromStringList(result.messageLines)}};
}

// Describes the mesh, skeleton and materials as they would be exported. It needs a mesh, which it
// does not check for, and a finished Plan: before that, each submesh's material is null and the
// list of materials is empty.
QJsonObject AvatarExporter::Report() const
{
    // Ogre maps names to indexes; this is turned round for the loop below. A submesh without a
    // name is reported with an empty one.
    QMap<unsigned, QString> subMeshNames;
    for (const auto& entry : result.mesh->getSubMeshNameMap())
        subMeshNames[entry.second] = QString::fromStdString(entry.first);

    QJsonArray submeshes;
    for (unsigned short i = 0; i < result.mesh->getNumSubMeshes(); ++i)
    {
        const Ogre::SubMesh* subMesh = result.mesh->getSubMesh(i);
        // Shared vertices are counted in full for each submesh that uses them: two submeshes on
        // the same 100 vertices both report 100, so the counts cannot simply be added up.
        const Ogre::VertexData* vertices = subMesh->useSharedVertices ? result.mesh->sharedVertexData : subMesh->vertexData;
        const auto& indexBuffer = subMesh->indexData->indexBuffer;
        // A submesh without an index buffer is reported with 16 bits.
        const bool wide = indexBuffer && indexBuffer->getType() == Ogre::HardwareIndexBuffer::IT_32BIT;
        submeshes.append(QJsonObject{
            {"name", subMeshNames.value(i)},
            {"vertices", static_cast<int>(vertices ? vertices->vertexCount : 0)},
            {"indices", static_cast<int>(subMesh->indexData->indexCount)},
            {"indexBits", wide ? 32 : 16},
            {"material", submeshMaterialNames.value(i).isEmpty() ? QJsonValue() : QJsonValue(submeshMaterialNames.value(i))},
            {"boneAssignments", static_cast<int>(subMesh->getBoneAssignments().size())}});
    }

    // Stays JSON null when the avatar has no skeleton, so the key is present either way.
    QJsonValue skeleton;
    if (result.skeleton)
    {
        QJsonArray bones;
        // Listed by handle, so a bone's place in the array is its handle in the skeleton.
        for (unsigned short handle = 0; handle < result.skeleton->getNumBones(); ++handle)
            bones.append(QString::fromStdString(result.skeleton->getBone(handle)->getName()));
        QJsonArray animations;
        for (unsigned short i = 0; i < result.skeleton->getNumAnimations(); ++i)
        {
            Ogre::Animation* animation = result.skeleton->getAnimation(i);
            // Summed over the bone tracks, as PoseAnimationReport does over the vertex tracks.
            int keyframes = 0;
            for (const auto& track : animation->_getNodeTrackList())
                keyframes += track.second->getNumKeyFrames();
            QJsonObject entry{{"name", QString::fromStdString(animation->getName())},
                              {"length", animation->getLength()},
                              {"tracks", static_cast<int>(animation->getNumNodeTracks())},
                              {"keyframes", keyframes}};
            // Said only of an avatar with shape keys, whose pose animations share the skeleton's names.
            if (!result.mesh->getPoseList().empty())
                entry.insert("drivesPoses", result.mesh->hasAnimation(animation->getName()));
            animations.append(entry);
        }
        skeleton = QJsonObject{{"bones", bones}, {"animations", animations}};
    }

    QJsonArray materialList;
    for (const ExportedMaterial& material : materials)
        materialList.append(QJsonObject{{"name", material.name}, {"textures", QJsonArray::fromStringList(material.textures)}});

    // These keys are in every report; those inserted further down appear only when there is
    // something to tell, so a reader has to test for them.
    QJsonObject report{
        {"source", result.source},
        {"exporter", result.exporter},
        {"upAxis", ToJson(result.upAxis)},
        {"transform", QJsonObject{{"position", ToJson(result.transform.pos)},
                                  {"rotation", ToJson(result.transform.rot)},
                                  {"scale", ToJson(result.transform.scale)}}},
        {"submeshes", submeshes},
        {"skeleton", skeleton},
        {"materials", materialList},
        {"messages", MessagesReport(result)}};
    // Only where a vertex has more bones than Ogre holds, so that other reports stay as they were.
    if (result.verticesOverFourWeights > 0)
        report.insert("fourWeights", QJsonObject{{"verticesOverFour", static_cast<int>(result.verticesOverFourWeights)},
                                                 {"chosen", static_cast<int>(result.chosenFourWeights)}});
    if (!result.humanoid.isEmpty())
    {
        QJsonObject humanoid;
        for (auto role = result.humanoid.begin(); role != result.humanoid.end(); ++role)
            humanoid.insert(role.key(), role.value());
        report.insert("humanoid", humanoid);
    }
    // Both keys depend on the poses, so animations of a mesh without poses are not reported here.
    if (!result.mesh->getPoseList().empty())
    {
        report.insert("poses", PoseReport());
        report.insert("poseAnimations", PoseAnimationReport());
    }
    if (!result.check.isEmpty())
        report.insert("check", result.check);
    if (!result.lod.levels.empty())
        AddLodReport(report);
    return report;
}
