#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <cstddef>
#include <memory>
#include <string>

// Finds, in one streaming pass over a COLLADA document (no document tree), the counts and
// indices that Assimp 5.2.5's COLLADA loader relies on without checking them (accessors
// longer than their arrays, skins with too few weights or unknown joints): such a file
// crashes the whole process inside Assimp, so it has to be refused unread. Counts are read
// as Assimp's XML reader (pugixml) reads them; where the document leaves room for doubt
// the check assumes the reading Assimp would crash on.
class ColladaConsistencyCheck
{
public:
    // The first problem of a COLLADA document in the bytes that would crash Assimp (or that
    // keeps the document from being checked), as a sentence for the log; empty when none
    // was found or when Assimp would not read the bytes as COLLADA (given its format hint,
    // e.g. ".dae").
    static QString FindProblem(const void* data, size_t size, const std::string& formatHint);

private:
    ColladaConsistencyCheck();
    ~ColladaConsistencyCheck();

    // True when Assimp reads the bytes with its COLLADA loader: the format hint is ".dae"
    // (letter case ignored), or the first 200 bytes hold "<collada" as Assimp looks for it.
    static bool IsColladaInput(const char* data, size_t size, const std::string& formatHint);

    // What an open element is for the scan.
    enum class Role
    {
        Other,
        Geometry,
        Vertices,
        Source,
        TechniqueCommon,
        Skin,
        VertexWeights,
        VCount,
        V
    };
    // One skin as Assimp would use it; counts are the reading that is worst for Assimp.
    struct Skin
    {
        QString controller;     // id of the controller around it
        int line = 0;           // line of its start tag
        QString geometry;       // the geometry it deforms
        qint64 weightedVertices = 0; // vertex_weights count (0 without any vertex_weights)
        bool weightsSeen = false;
        QStringList jointSources; // sources of the JOINT inputs of its vertex_weights
        qint64 largestJoint = -1; // largest joint index in its <v>
        bool declaresWeights = false; // a <vcount> entry is above 0
    };
    // An accessor: which values of which array it reads.
    struct Accessor
    {
        QString source; // id of its source
        QString array;  // the array it reads
        int line = 0;   // line of its start tag
        qint64 valuesRead = 0; // offset + count * stride (a stride of 0 as 1)
    };
    // The number being read from the text of a <vcount> or <v>.
    struct NumberToken
    {
        bool open = false;     // inside a run of non-blank characters
        bool digits = true;    // only digits so far (Assimp stops reading at anything else)
        quint32 value = 0;     // the digits read, wrapping as Assimp's reader does
        int index = 0;         // position of the number within its element
    };

    // Runs the reader over the document; the problem, or empty.
    QString Scan(const char* data, size_t size);
    // Notes what the element just opened is for the scan and reads what it declares.
    void OnStartElement();
    // Reads a piece of the text of the <vcount> or <v> being scanned.
    void OnText(const QStringRef& text);
    // Ends the number being read, if any.
    void EndNumber();
    // The first problem among the accessors read, or empty.
    QString CheckAccessors() const;
    // The first problem among the skins read, or empty.
    QString CheckSkins() const;
    // The most vertices the geometry's vertex indices may address; -1 without positions.
    qint64 VertexCount(const QString& geometry) const;
    // The fewest joint names the source may give.
    qint64 JointCount(const QString& source) const;
    // The value of an attribute of the element just opened.
    QStringRef Attribute(const char* name) const;
    // An element reference ("#id") without its '#'; empty when it has none.
    QString Reference(const char* attribute) const;

    QXmlStreamReader xml; // no namespace processing: names are compared as Assimp does
    std::unique_ptr<QXmlStreamEntityResolver> entityResolver;
    QList<Role> openRoles;
    int openGeometries = 0; // Geometry roles among them
    QString geometry;   // id of the open geometry
    QString source;     // id of the open source
    QString controller; // id of the open controller
    QList<Skin> skins;
    QList<Accessor> accessors;
    NumberToken number;
    QHash<QString, QStringList> geometryPositions; // geometry id: POSITION sources of its vertices
    QHash<QString, qint64> accessorCounts;        // source id: largest accessor count
    QHash<QString, QStringList> accessorArrays;    // source id: arrays its accessors read
    QHash<QString, qint64> arrayCounts;           // array id: smallest count
};
