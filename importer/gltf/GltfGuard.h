#pragma once

#include "importer/gltf/GltfAccessors.h"
#include "importer/gltf/GltfExternalFiles.h"
#include "platform/asset/FileReadRule.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>

#include <initializer_list>
#include <vector>

// Finds, before Assimp 5.2.5 reads a glTF 2.0 model (.gltf, .glb, .vrm), what would crash,
// exhaust or silently corrupt its read: JSON nested deep enough to overflow its recursive
// parser, binary chunks whose lengths lie, buffers, views, accessors and indices that reach
// beyond their bytes, buffer and image files outside the texture root, values that are not
// finite, skins and node trees that do not hold together, extras that its metadata copies in
// exponential or quadratic time, and images that would decode beyond the size limit. The JSON
// is read as Assimp reads it (the first of repeated keys counts). Such a model is refused
// unread, with a sentence naming the item for the caller to log.
class GltfGuard
{
public:
    enum class Format
    {
        Json,  // .gltf
        Binary // .glb, .vrm
    };

    // Nodes may nest this deep: Assimp recurses once per level while reading and converting
    // the tree (about 17,500 levels overflow its stack).
    static constexpr int MaxNodeDepth = 256;
    // Assimp copies a node's extras and extensions into its metadata twice per level of
    // nesting and all members again for each member added: measured on 5.2.5, 16 levels take
    // 2 ms and every further level doubles that; 1,000 values in one object take 0.1 s (in 20
    // objects 0.29 s), 2,000 0.55 s, 4,096 2.6 s. Real extras hold a few levels and a few dozen
    // values; these bounds keep an object near a tenth of a second and a document well under one.
    static constexpr int MaxExtrasDepth = 16;
    static constexpr int MaxExtrasValues = 1024;
    static constexpr int MaxDocumentExtrasValues = 16 * MaxExtrasValues;

    // The first problem of the model in bytes, as a sentence for the log; empty when Assimp may
    // read it. folder is where its relative URIs lead from, textureRoot the folder every file it
    // names must lie inside (symbolic links resolved), sizeLimit the most bytes a data: URI, a
    // file it names, the sparse accessors' elements or a decoded image may take. With fetched,
    // the files come from there (by uri) rather than from the folder, and an empty folder means
    // a model that has none (from a URL): its uris are only held to be relative.
    static QString FindProblem(const QByteArray& bytes, Format format, const QString& folder,
                               const QString& textureRoot, qint64 sizeLimit,
                               const GltfExternalFiles::Fetched* fetched = nullptr);
    // The same, handing over a model that passes its document as read and its accessors over
    // the buffers' bytes, for a reader of its own that follows the guard.
    static QString FindProblem(const QByteArray& bytes, Format format, const QString& folder,
                               const QString& textureRoot, qint64 sizeLimit, QJsonObject& document,
                               GltfAccessors& accessors, const GltfExternalFiles::Fetched* fetched = nullptr);

private:
    GltfGuard(const QString& folder, const QString& textureRoot, qint64 sizeLimit,
              const GltfExternalFiles::Fetched* fetched);

    QString Check(const QByteArray& bytes, Format format);
    // The document's top-level lists this guard reads.
    QString ReadLists();

    // Buffers and images (GltfGuard.cpp).
    QString ReadBuffers(Format format, const QByteArray& bin, bool hasBin);
    QString ReadBuffer(int index, const QJsonObject& buffer, QByteArray& bytes);
    QString CheckImages();
    QString CheckImageSize(const QString& what, const QByteArray& bytes) const;
    // The bytes a uri gives: a data: URI's, or the named file's. A missing file gives no bytes
    // and no problem when optional.
    QString ReadUri(const QString& what, const QString& uri, bool optional, QByteArray& bytes) const;
    QString ReadDataUri(const QString& what, const QString& uri, QByteArray& bytes) const;
    // The bytes of the file a uri names from the fetched files; a missing one as ReadUri says.
    QString FetchedBytes(const QString& what, const QString& uri, bool optional, QByteArray& bytes) const;
    // The path of the file a relative uri names, as Assimp opens it, once every reading of it
    // lies inside the texture root.
    QString LocalPath(const QString& what, const QString& uri, QString& path) const;

    // Extras (GltfGuard.cpp): every object's extras, anywhere in the document.
    QString CheckExtras(const QJsonValue& value, const QString& where);
    QString CheckExtrasSize(const QJsonValue& extras, const QString& where);

    // Meshes, nodes, skins and animations (GltfGuardScene.cpp).
    QString CheckMeshes();
    QString CheckPrimitive(const QString& what, const QJsonObject& primitive);
    QString CheckAttributes(const QString& what, const QJsonObject& attributes, qint64 vertices);
    QString CheckIndices(const QString& what, int accessor, qint64 vertices) const;
    QString CheckNodes();
    QString CheckNodeTree(const std::vector<int>& parents) const;
    QString CheckTransform(const QString& what, const QJsonObject& node) const;
    QString CheckSkins();
    QString CheckJoints(int node, int mesh, int skin) const;
    // The accessors of a primitive's attribute sets of one semantic ("JOINTS") by set number,
    // as Assimp numbers them: every name that begins with the semantic, numbered by what follows
    // an '_' (0 without one).
    static QMap<int, int> Sets(const QJsonObject& attributes, const QString& semantic);
    QString CheckAnimations();
    QString CheckSampler(const QString& what, const QJsonObject& sampler, qint64 targets) const;
    // Every value of a float accessor is finite; use says what it holds for the sentence.
    QString CheckFinite(int accessor, const QString& use) const;
    // An accessor of the given type ("VEC4") and of one of the component types.
    QString CheckKind(int accessor, const QString& use, const QString& type, std::initializer_list<int> componentTypes) const;

    const QString folder;
    const FileReadRule root; // the texture root
    const qint64 sizeLimit;
    const GltfExternalFiles::Fetched* const fetched; // null: files are read from the folder
    QJsonObject document;
    QJsonArray buffers, views, accessorList, meshes, nodes, skins, animations, images, scenes;
    GltfAccessors accessors;
    std::vector<int> meshTargets; // per mesh, the morph targets of its first primitive
    qint64 extrasValues = 0;      // values of the extras checked so far
    // What has passed already: many meshes, nodes and samplers may share one accessor, and
    // each is read once.
    mutable QSet<int> finiteAccessors;
    mutable QSet<QPair<int, qint64>> indexAccessors; // accessor, vertex count
    QSet<QPair<int, int>> skinnedMeshes;             // mesh, skin
};
