#pragma once

#include "importer/collada/ColladaMarkupScanner.h"
#include "importer/collada/ColladaNodeGraph.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <string>
#include <vector>

// Finds, in one streaming pass over a COLLADA document (no document tree), what Assimp
// 5.2.5's COLLADA loader relies on without checking it: accessors longer than their arrays
// (of the sources it reads), skins with too few weights, unknown joints or weight lists it
// reads out of step, index lists it cannot step over, element nesting deep enough to overflow
// its recursive reader, counts that make it allocate far more than the file could fill,
// entity declarations that could expand without bound, and mesh data it would silently drop
// (numbers outside a float's range, a stride of 0). Such a
// file crashes, exhausts or quietly corrupts the import, so it is refused unread. The markup
// is read as Assimp's XML reader (pugixml) reads it, so text that only a stricter reader
// refuses is no reason on its own; where the document leaves room for doubt the check
// assumes the reading Assimp would fail on.
class ColladaConsistencyCheck
{
public:
    // Elements may nest this deep; far beyond any real model, far below a stack overflow.
    static constexpr int MaxDepth = 256;

    // The first problem of a COLLADA document in the bytes that would crash, exhaust or
    // silently corrupt Assimp's read, as a sentence for the log; empty when none was found
    // or when Assimp would not read the bytes as COLLADA (given its format hint, e.g. ".dae").
    static QString FindProblem(const void* data, size_t size, const std::string& formatHint);

private:
    ColladaConsistencyCheck(const char* data, size_t size);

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
        WeightCounts,    // <vcount> of <vertex_weights>
        WeightPairs,     // <v> of <vertex_weights>
        Primitive,       // triangles, polylist, polygons, tristrips, trifans, lines, linestrips
        PrimitiveCounts, // <vcount> of <polylist>
        Indices,         // <p> of a primitive
        FloatArray,
        NameArray, // Name_array or IDREF_array
        VisualScene,
        Node
    };
    // An open element: its role and how much of its own text has been seen.
    struct OpenElement
    {
        Role role = Role::Other;
        long long textBytes = 0;
        size_t tagEnd = 0;     // offset just past its start tag
        bool textRead = false; // a run of its text with more than blanks has been read
    };
    // One skin as Assimp would use it; counts are the reading that is worst for Assimp.
    struct Skin
    {
        QString controller;             // id of the controller around it
        size_t tagEnd = 0;              // offset just past its start tag
        QString geometry;               // the geometry it deforms
        QString bareGeometry;           // its source, when written without the "#" of a reference
        long long weightedVertices = 0; // vertex_weights count (0 without any vertex_weights)
        bool weightsSeen = false;
        QStringList jointSources;     // sources of the JOINT inputs of its vertex_weights
        long long largestJoint = -1;  // largest joint index in its <v>
        bool declaresWeights = false; // a <vcount> entry is above 0
        long long weightCount = 0;    // sum of the open vertex_weights' <vcount> entries
        bool countsSeen = false;      // the open vertex_weights has a <vcount>
        bool pairsSeen = false;       // the open vertex_weights has a <v>
        const char* blankLed = nullptr; // a <vcount> or <v> whose text begins with a blank
        size_t blankLedAt = 0;          // offset just past its start tag
    };
    // The primitive element being read.
    struct Primitive
    {
        std::string kind; // its element name
        size_t tagEnd = 0;
        long long count = 0;      // its count attribute
        long long offsets = 1;    // indices per vertex: the largest input offset + 1
        long long pointCount = 0; // sum of its <vcount> entries (polylist)
    };
    // An accessor: which values of which array it reads.
    struct Accessor
    {
        QString source;           // id of its source
        QString array;            // the array it reads
        size_t tagEnd = 0;        // offset just past its start tag
        long long valuesRead = 0; // offset + count * stride (a stride of 0 as 1)
        bool sameValues = false;  // a stride of 0 over more than one element
    };
    // The number being read from the text of a <vcount> or <v>.
    struct NumberToken
    {
        bool open = false;  // inside a run of non-blank characters
        bool digits = true; // only digits so far (Assimp stops reading at anything else)
        unsigned value = 0; // the digits read, wrapping as Assimp's reader does
        int index = 0;      // position of the number within its element
    };

    // Runs the scanner over the document; the problem, or empty.
    QString Scan();
    // Notes what the element just opened is for the scan and reads what it declares.
    void OnStartElement();
    // The same for the elements of skins, primitives and sources: sets role when it is one.
    void OnSkinElement(std::string_view name, Role parent, Role& role);
    void OnPrimitiveElement(std::string_view name, Role parent, Role& role);
    void OnSourceElement(std::string_view name, Role parent, Role& role);
    // Checks what the element being closed declared against what it held.
    void OnEndElement();
    // Reads a piece of the open element's text.
    void OnText(const char* text, size_t length);
    // Reads a piece of the text of a <vcount> or <v>.
    void ReadNumbers(const char* text, size_t length);
    // Notes a weight <vcount> or <v> whose text, as Assimp is handed it, begins with a blank.
    void NoteLeadingBlank(OpenElement& element, const char* text, size_t length);
    // Ends the number being read, if any.
    void EndNumber();
    // Refuses the entity the scanner just reported when its expansion could blow up.
    void OnEntityDeclaration();
    // Sets problem when declared values exceed what holderBytes of text can hold.
    void CheckCapacity(std::string_view element, size_t tagEnd, long long declared, const char* holder,
                       long long holderBytes);
    // Notes the source an input names when Assimp reads values through it.
    void OnInput();
    // The first problem among the accessors of sources that Assimp reads, or empty.
    QString CheckAccessors() const;
    // The first problem among the skins read, or empty.
    QString CheckSkins() const;
    // The first problem of the node hierarchy as Assimp expands it, or empty.
    QString CheckNodes() const;
    // The most vertices the geometry's vertex indices may address; -1 without positions.
    long long VertexCount(const QString& geometry) const;
    // The fewest joint names the source may give.
    long long JointCount(const QString& source) const;
    // The value of an attribute of the element just opened; empty when it has none.
    std::string Attribute(const char* name, bool* present = nullptr) const;
    // An element reference ("#id") without its '#'; empty when it has none.
    QString Reference(const char* attribute) const;
    // Line of the element just opened.
    int Line() const;

    ColladaMarkupScanner scanner;
    size_t size;                   // bytes of the document
    QString problem;               // the first problem found while reading
    std::vector<OpenElement> open; // the open elements, innermost last
    int openGeometries = 0; // Geometry roles among them
    QString geometry;       // id of the open geometry
    QString source;         // id of the open source
    QString controller;     // id of the open controller
    QString array;          // id of the open array
    std::string arrayKind;  // element name of the open array
    QList<Skin> skins;          // in document order
    ColladaNodeGraph nodes;     // every node element with its instances
    std::vector<int> openNodes; // graph indices of the open Node roles
    Primitive primitive;        // the last primitive element opened
    QList<Accessor> accessors;  // in document order
    QSet<QString> readSources;  // ids of the sources whose values Assimp reads
    NumberToken number;         // the number being read from a count or pair list
    QHash<QString, QStringList> geometryPositions; // geometry id: POSITION sources of its vertices
    QHash<QString, long long> accessorCounts;      // source id: largest accessor count
    QHash<QString, QStringList> accessorArrays;    // source id: arrays its accessors read
    QHash<QString, long long> arrayCounts;         // array id: smallest count
    long long arrayCount = 0;                      // count of the open array
};
