#pragma once

#include <QStringList>

#include <string>
#include <vector>

// One shape of a morph controller: a geometry whose positions (and normals) replace those of
// the controller's base, index for index.
struct MorphTarget
{
    std::string geometry;        // id of the target's geometry
    std::string name;            // the geometry's name, else its id: the name of the Ogre pose
    std::vector<float> positions; // x, y, z of each of its positions, as many as the base has
    std::vector<float> normals;  // likewise its normals; empty when they do not match the base's
};

// A COLLADA morph controller, with its base resolved through any skin between them.
struct MorphController
{
    std::string id;
    std::string base;                 // id of the geometry the targets deform
    std::vector<MorphTarget> targets; // in the controller's order; only targets that fit the base
};

// The animated weight of one target of a morph controller; key times in seconds.
struct MorphWeightChannel
{
    std::string controller;     // its id
    std::string targetGeometry; // id of the target's geometry
    std::vector<double> times;
    std::vector<float> weights;
};

// What a COLLADA document says about morph targets, and the document as Assimp can read it.
struct ColladaMorphs
{
    // In the document handed to Assimp, each face corner of a base geometry carries the index
    // of its position, and of its normal, in a texture coordinate set of its own: (index, 0,
    // mark), with these marks as the third component.
    static constexpr float PositionIndexMark = -7919.25f;
    static constexpr float NormalIndexMark = -7919.5f;

    std::vector<MorphController> controllers;
    std::vector<MorphWeightChannel> channels;
    // The document with its morph controllers taken out and the index sets added; empty when
    // the document has no morph controller (it is read as it is). The importer lets it go once
    // Assimp has read it.
    std::string readable;
    // Problems met, one sentence each; the targets concerned are left out.
    QStringList warnings;

    bool Empty() const { return readable.empty(); }
};
