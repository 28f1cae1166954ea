#pragma once

#include <QString>

struct aiAnimation;
struct aiMesh;
struct aiScene;

// Looks through the scene Assimp 5.2.5 made of a glTF model for what glTF forbids and Assimp
// passes on unchecked: weights naming vertices beyond their mesh's, a skinned vertex without
// weight (Assimp drops zero, negative and NaN ones) or whose weights sum to far more than one,
// and animation keys whose times go back. The finiteness of the numbers is SceneValueCheck's.
class GltfSceneCheck
{
public:
    // The first such fault, as a sentence naming where it is; empty when there is none.
    static QString FindProblem(const aiScene* scene);

private:
    GltfSceneCheck() = delete;

    static QString CheckWeights(const aiMesh* mesh);
    static QString CheckKeyTimes(const aiAnimation* animation, unsigned index);
};
