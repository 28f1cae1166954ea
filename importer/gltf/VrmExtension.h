#pragma once

#include "importer/gltf/GltfGuard.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>

#include <vector>

// What a VRM avatar adds to its glTF document, read from the document's JSON as Assimp reads
// that JSON: the humanoid bone map and the expressions (VRM 0.x "blend shape groups"), from
// extensions.VRMC_vrm (VRM 1.0) or else extensions.VRM (VRM 0.x). Every fault is a warning:
// a faulty section gives no data, a faulty bone entry or bind is left out, the rest is kept.
class VrmExtension
{
public:
    enum class Version
    {
        None, // no VRM extension, or one that cannot be read
        Zero, // VRM 0.x: extensions.VRM
        One   // VRM 1.0: extensions.VRMC_vrm
    };

    // One morph target's share of an expression.
    struct MorphBind
    {
        int mesh;     // the glTF mesh (VRM 1.0 names the node holding it)
        int target;   // the morph target's index in that mesh
        float weight; // 0 to 1 (VRM 0.x's 0 to 100 scaled)

        bool operator==(const MorphBind& other) const
        {
            return mesh == other.mesh && target == other.target && weight == other.weight;
        }
    };

    // A named expression: the morph target weights it sets at full strength.
    struct Expression
    {
        QString name;        // VRM 1.0: the preset's or custom key; VRM 0.x: the group's name, else its preset
        bool binary = false; // a host should show it only fully on or off
        std::vector<MorphBind> binds;

        bool operator==(const Expression& other) const
        {
            return name == other.name && binary == other.binary && binds == other.binds;
        }
    };

    // Reads the VRM extension of a model's bytes (a .vrm is a binary glTF); warnings name sourceName.
    static VrmExtension Read(const QByteArray& bytes, GltfGuard::Format format, const QString& sourceName);
    // Reads the VRM extension of a glTF document already parsed.
    static VrmExtension FromDocument(const QJsonObject& document, const QString& sourceName);

    Version version = Version::None;
    QMap<QString, QString> humanoid;     // role ("hips", "leftUpperArm", ...) -> node name as Assimp names the node
    std::vector<Expression> expressions; // those with at least one bind, each name once

private:
    VrmExtension(const QJsonObject& document, const QString& sourceName);

    void ReadVersionZero(const QJsonObject& vrm);
    void ReadVersionOne(const QJsonObject& vrm);
    // A role's node, unless the role is taken or the node does not exist.
    void AddBone(const QString& role, const QJsonObject& entry, const QString& what);
    // A VRM 0.x group's binds (mesh, index, weight 0 to 100) or, byNode, a VRM 1.0 expression's
    // (node, index, weight 0 to 1).
    std::vector<MorphBind> Binds(const QJsonArray& binds, const QString& what, bool byNode);
    // The mesh a bind names, or the mesh of the node it names; the problem, or empty.
    QString MeshOf(const QJsonObject& bind, const QString& what, bool byNode, int& mesh) const;
    // The list member key of item, which must be an object; the problem, or empty.
    static QString ListOf(const QJsonValue& item, const QString& what, const QString& key, QJsonArray& list);
    // A bind's target index and weight (at most highest, scaled to 0 to 1); false after a warning.
    bool ReadTarget(const QJsonObject& bind, const QString& what, int mesh, double highest, MorphBind& read);
    // Adds the expression unless it has no binds or its name is taken.
    void AddExpression(Expression expression);
    // isBinary, false when absent.
    bool Binary(const QJsonObject& expression, const QString& what);

    // Node index as Assimp 5.2.5 names it: its name, or "nodes[i]" when it has none.
    QString NodeName(int node) const;
    // By mesh, the morph targets every primitive of the mesh has.
    static std::vector<int> TargetCounts(const QJsonArray& meshes);
    // Logs a warning about the model; returns false.
    bool Warn(const QString& problem) const;

    QSet<QString> names; // of the expressions
    QJsonArray nodes;
    QJsonArray meshes;
    std::vector<int> targetCounts; // by mesh
    QString sourceName;
};
