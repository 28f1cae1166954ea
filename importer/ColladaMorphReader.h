#pragma once

#include "importer/ColladaMorphs.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

// Reads the morph controllers (shape keys) of a COLLADA document in one streaming pass and
// makes the document readable for Assimp. Assimp 5.2.5 refuses every file with a morph
// controller: its reader keeps the "#" of a morph's source, so that any mesh built while such a
// controller exists throws "Unable to resolve library reference", and it never reads a morph's
// <targets>. So the document handed to Assimp has its morph controllers taken out, a skin or an
// instance of a morph points at what the morph deforms, the channels of morph weights are left
// out, and each target geometry is instanced by a node of its own, so that Assimp builds it with
// the same corners as its base; the targets and weights are read here.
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
    // A <morph> as written: its controller's extent and the sources its targets input names.
    struct MorphElement
    {
        std::string id;
        std::string source; // without '#'
        Span extent;        // the whole <controller> element
        std::string targetsSource;
        std::string weightsSource;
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
    // The value of an attribute of the current start tag ("" when absent), "#" taken off with
    // fragment set.
    std::string AttributeValue(const char* attribute, bool fragment = false) const;
    Reference ReferenceOf(const char* attribute) const;
    // The geometry a controller or geometry id stands for, through skins and morphs; "" when none.
    std::string GeometryOf(const std::string& id, int depth = 0) const;
    // The text of the array of a source; empty when the document holds none.
    std::string ArrayText(const std::string& source) const;
    std::vector<std::string> Names(const std::string& source) const;
    // The numbers of a source's array; false when one is no finite number.
    bool Numbers(const std::string& source, std::vector<double>& numbers) const;

    void ResolveControllers(ColladaMorphs& morphs);
    void ResolveChannels(ColladaMorphs& morphs);
    // The edits that make the document readable, and the document with them applied.
    std::string ReadableDocument(const ColladaMorphs& morphs) const;
    // A node name prefix that the document does not use.
    std::string UnusedPrefix() const;

    const char* data;
    size_t size;
    class ColladaMarkupScanner* scanner = nullptr; // during Scan only

    std::vector<std::string> open;                        // names of the open elements
    std::map<std::string, std::string> geometryNames;     // geometry id -> name attribute
    std::map<std::string, std::string> skinSources;       // skin controller id -> its source
    std::map<std::string, Span> arrays;                   // source id -> its array's text
    std::map<std::string, std::map<std::string, std::string>> samplers; // id -> semantic -> source
    std::vector<MorphElement> morphElements;
    std::vector<Reference> skinReferences;
    std::vector<Instance> instances;
    std::vector<Channel> channels;
    std::vector<Span> sceneEnds;      // the end tag of each visual scene
    std::vector<std::string> sceneIds;
    std::string instancedScene;       // the scene the document shows
    std::string controllerId;         // of the open <controller>
    size_t controllerStart = 0;
    std::string sourceId;             // of the open <source>
    size_t arrayStart = 0;            // just past the open array's start tag
    std::string samplerId;            // of the open <sampler>
    unsigned targetNodes = 0;         // nodes made for targets so far
};
