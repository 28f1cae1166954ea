#pragma once

#include "importer/gltf/GltfAccessors.h"
#include "importer/gltf/GltfContainer.h"
#include "importer/gltf/GltfGuard.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>

#include <cstddef>
#include <set>
#include <string>
#include <vector>

// The document Assimp 5.2.5 reads of a glTF model: the model's bytes, or a rewrite of them where
// Assimp would misread them. It copies normalised unsigned byte and short weights into floats bit
// for bit (reading past them into memory it never wrote), reads every joint set of a primitive
// with the first set's component type, and reads a skinned mesh's inverse bind matrices whether
// its skin has any or not. The rewrite turns such weights into floats (divided by 255 or 65535, as
// glTF defines them), widens unsigned byte joints to unsigned shorts where a primitive mixes the
// two, and gives a skin without inverse bind matrices identities, which is what glTF means by
// their absence. The new data is a buffer of its own in a data: URI for a .gltf, and follows the
// BIN chunk's data for a binary glTF, so that Assimp needs no file besides the model's own.
// Assimp also names bones and nodes by the nodes' names, which glTF lets repeat (a
// mesh node named as the joint it hangs from, as three.js exports): such nodes are given names
// of their own in the rewrite, the joints keeping theirs. Assimp refuses a model whose objects
// have an extras that is not an object (glTF allows any value): the rewrite leaves such out.
// The conversion and the deformation check both read this document, so that they see one scene.
class GltfAssimpDocument
{
public:
    using Format = GltfGuard::Format;

    // Reads the model's bytes (which the guard has passed) and rewrites them when Assimp would
    // misread them. externalBuffers holds the bytes of the files its buffers name, by their uri
    // as the document writes it; they are read only for a rewrite. Data() may be the bytes
    // themselves, which must then outlive the document's use of them.
    GltfAssimpDocument(const char* bytes, size_t size, Format format, const QMap<QString, QByteArray>& externalBuffers);
    GltfAssimpDocument(const GltfAssimpDocument&) = delete;
    GltfAssimpDocument& operator=(const GltfAssimpDocument&) = delete;

    // The document's bytes; none when there is a problem.
    const char* Data() const { return data; }
    size_t Size() const { return size; }
    // Whether the document differs from the model's bytes.
    bool Rewritten() const { return !rewrite.isEmpty(); }
    // Why no document Assimp reads right could be made, as a sentence for the log; empty otherwise.
    const QString& Problem() const { return problem; }
    // The nodes given a name of their own.
    int NodesRenamed() const { return renamedNodes; }
    // Each node's name as Assimp names the node and its bone: its name here, else "nodes[N]".
    std::vector<std::string> NodeNames() const;
    // The extras left out for not being objects.
    int ExtrasDropped() const { return extrasDropped; }

private:
    QString Read(const QByteArray& model, const QMap<QString, QByteArray>& externalBuffers);
    // What Assimp would misread, from the JSON alone.
    QString Plan();
    QString PlanPrimitive(const QString& what, const QJsonObject& primitive, QSet<int>& byteJoints, bool& mixed);
    QString ReadBuffers(const QMap<QString, QByteArray>& externalBuffers);
    // Whether the rewrite fits the byte arrays that hold it.
    QString CheckRewriteSize(qint64 modelBytes) const;
    // Replaces an accessor's elements by dense ones of componentType (Float or UnsignedShort).
    void Rewrite(int accessor, int componentType);
    void AddIdentityMatrices(int skin);
    // Names every node apart: a name repeated is kept by its first joint (else its first node),
    // the others get their name and their index; the number renamed.
    int NameNodesApart();
    // Appends bytes to the new data as a buffer view; its index.
    int AppendView(const QByteArray& bytes);
    // The rewritten model: its JSON, and its BIN chunk for a binary glTF.
    QByteArray Written();

    const char* bytes;
    QByteArray rewrite; // empty while the bytes need no rewrite
    const char* data;
    size_t size;
    QString problem;
    int renamedNodes = 0;
    int extrasDropped = 0;

    const Format format;
    GltfContainer container;
    QJsonObject document;
    QJsonArray buffers, views, accessorList;
    GltfAccessors accessors;
    // What is rewritten: weight accessors, joint accessors widened, skins given identities.
    std::set<int> weights, joints, skinsWithoutMatrices;
    QByteArray added;    // the new data
    int addedBuffer = 0; // the buffer that holds it
    qint64 addedAt = 0;  // where in that buffer it begins
};
