#pragma once

#include <QString>

#include <assimp/matrix4x4.h>

#include <optional>
#include <string>
#include <vector>

// Reads from a COLLADA document what Assimp 5.2.5 does not keep for the deformation check:
// the unit the document states (ColladaLoader::InternReadFile scales the root node by it and
// keeps no record), and the animated matrices of nodes whose whole transform is one matrix
// element (ColladaLoader::CreateAnimation decomposes each key into translation, rotation and
// scale, which loses a shear).
class ColladaSourceReader
{
public:
    // The keys of one channel that animates a node's only transform, a matrix.
    struct MatrixTrack
    {
        std::string node;                  // the node's id, which Assimp takes as its name
        std::vector<double> seconds;       // key times, as the file has them
        std::vector<aiMatrix4x4> matrices; // one per key
    };

    // Reads the document at path. False, with nothing read, when it is not well-formed XML.
    bool Read(const QString& path);

    // Metres per unit that the document's asset states; empty when it states none.
    const std::optional<double>& StatedMetres() const { return metres; }
    // The matrix tracks, in document order.
    const std::vector<MatrixTrack>& Tracks() const { return tracks; }

private:
    std::optional<double> metres;
    std::vector<MatrixTrack> tracks;
};
