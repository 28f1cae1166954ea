#pragma once

#include "importer/collada/ColladaMorphs.h"

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

class ColladaMarkupScanner;

// Reads the morph controllers (shape keys) of a COLLADA document in one streaming pass and
// makes the document readable for Assimp. Assimp 5.2.5 refuses every file with a morph
// controller: ColladaParser::ReadController keeps the "#" of a morph's source, so that any mesh
// built while such a controller exists throws "Unable to resolve library reference" (seen in
// https://github.com/assimp/assimp/issues/2066; fixed by assimp#5561, in 5.4.1), and its loop
// over <targets> looks at the controller's first child only, so it never reads a morph's
// targets. So the document handed to Assimp has its morph controllers taken out, a skin or an
// instance of a morph points at what the morph deforms, and the channels of morph weights are
// left out; the targets and weights are read here. A target replaces its base's positions (and
// normals) index for index, so each face corner of a base geometry is given the index of its
// position and of its normal in texture coordinate sets of its own, which tell which target
// values each of Assimp's vertices takes (MorphTargetAttachment).
class ColladaMorphReader
{
public:
    // The morphs of the document; Empty() when it has no morph controller.
    static ColladaMorphs Read(const char* data, size_t size);

private:
    ColladaMorphReader(const char* data, size_t size);

    // Where a piece of the document lies.
    struct Span
    {
        size_t offset = 0;
        size_t length = 0;
    };
    // A replacement of some bytes of the document.
    struct Edit
    {
        size_t offset;
        size_t length;
        std::string text;
    };
    // A <source>: its array's text and how its accessor reads it.
    struct Source
    {
        Span array;
        unsigned stride = 1;
        unsigned count = 0;
    };
    struct Input
    {
        std::string semantic;
        std::string source; // without '#'
        long offset = 0;
        long set = 0;
    };
    // A primitive element of a mesh (triangles, polylist, ...): where its inputs start.
    struct Primitive
    {
        size_t inputsAt = 0;
        std::vector<Input> inputs;
    };
    struct Geometry
    {
        std::string name;
        size_t sourcesAt = 0; // just past its <mesh> start tag
        std::map<std::string, std::map<std::string, std::string>> vertices; // id -> semantic -> source
        std::vector<Primitive> primitives;
    };
    // Which arrays a face corner of a geometry takes its position and normal from.
    struct Layout
    {
        std::string positions; // source id
        std::string normals;   // source id; empty when the primitives disagree or have none
    };
    // A <morph> as written: its controller's extent and the sources its targets input names.
    struct MorphElement
    {
        std::string id;
        std::string source; // without '#'
        Span extent;        // the whole <controller> element
        std::string targetsSource;
    };
    // A reference to a controller whose value may have to point elsewhere.
    struct Reference
    {
        std::string target; // without '#'
        Span value;         // the attribute's value as written
    };
    // An <instance_controller>: its url and where its element names lie.
    struct Instance
    {
        Reference url;
        size_t startName = 0; // offset of the name in the start tag
        size_t endName = 0;   // in the end tag; 0 for an empty-element tag
    };
    struct Channel
    {
        std::string sampler; // without '#'
        std::string target;
        Span extent;
    };

    // The one pass: fills the tables below.
    void Scan();
    void OnStart(const std::string& element);
    void OnEnd(const std::string& element);
    void OnInput(const std::string& parent);
    // The value of an attribute of the current start tag ("" when absent), "#" taken off with
    // fragment set.
    std::string AttributeValue(const char* attribute, bool fragment = false) const;
    long NumberAttribute(const char* attribute) const;
    Reference ReferenceOf(const char* attribute) const;

    // The geometry a controller or geometry id stands for, through skins and morphs; "" when none.
    std::string GeometryOf(const std::string& id, int depth = 0) const;
    Layout LayoutOf(const Geometry& geometry) const;
    // The entries of a source as its accessor counts them; 0 when its array cannot hold them.
    unsigned Count(const std::string& source) const;
    // The words of a source's array.
    std::vector<std::string> Names(const std::string& source) const;
    // The numbers of a source's array; false when one is no finite number.
    bool Numbers(const std::string& source, std::vector<double>& numbers) const;
    // The first three numbers of each of a source's entries, as many as its accessor counts;
    // empty when they cannot be read.
    std::vector<float> Vectors(const std::string& source) const;

    void ResolveControllers(ColladaMorphs& morphs);
    // The target of geometry id (one of the file's) on a base of layout base; false (with the
    // reason) when it does not fit.
    bool ReadTarget(const std::string& id, const Layout& base, MorphTarget& target, std::string& problem) const;
    void ResolveChannels(ColladaMorphs& morphs);
    // The edits that make the document readable, and the document with them applied.
    std::string ReadableDocument() const;
    void EditReferences(std::vector<Edit>& edits) const;
    // The edit that takes the span out of the document, all but its line breaks.
    Edit Removal(const Span& span) const;
    // The index sets of a base geometry: its sources and an input in each primitive.
    void EditIndexSets(const std::string& geometry, std::vector<Edit>& edits) const;
    // A name prefix for ids that the document does not use.
    std::string UnusedPrefix() const;

    const char* data;
    size_t size;
    ColladaMarkupScanner* scanner = nullptr; // during Scan only

    std::vector<std::string> open;                  // names of the open elements
    std::map<std::string, Geometry> geometries;     // by id
    std::map<std::string, std::string> skinSources; // skin controller id -> its source
    std::map<std::string, Source> sources;          // by id
    std::map<std::string, std::map<std::string, std::string>> samplers; // id -> semantic -> source
    std::vector<MorphElement> morphElements;
    std::vector<Reference> skinReferences;
    std::vector<Instance> instances;
    std::vector<Channel> channels;
    std::set<std::string> bases; // geometries that morphs deform, once resolved
    std::string geometryId;      // of the open <geometry>
    std::string verticesId;      // of the open <vertices>
    std::string controllerId;    // of the open <controller>
    size_t controllerStart = 0;
    std::string sourceId;        // of the open <source>
    size_t arrayStart = 0;       // just past the open array's start tag
    std::string samplerId;       // of the open <sampler>
};
