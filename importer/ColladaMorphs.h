#pragma once

#include <QStringList>

#include <string>
#include <vector>

// One shape of a morph controller: a whole geometry laid out as its base.
struct MorphTarget
{
    std::string geometry; // id of the target's geometry
    std::string name;     // the geometry's name, else its id: the name of the Ogre pose
    std::string node;     // the node that instances the geometry in the document handed to Assimp
};

// A COLLADA morph controller, with its base resolved through any skin between them.
struct MorphController
{
    std::string id;
    std::string base;                 // id of the geometry the targets deform
    std::vector<MorphTarget> targets; // in the controller's order; only targets the file holds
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
    std::vector<MorphController> controllers;
    std::vector<MorphWeightChannel> channels;
    // The document with its morph controllers taken out and each target instanced by a node of
    // its own; empty when the document has no morph controller (it is read as it is).
    std::string readable;
    // Problems met, one sentence each; the targets concerned are left out.
    QStringList warnings;

    bool Empty() const { return readable.empty(); }
};
