#pragma once

#include <QString>

struct aiAnimation;
struct aiMaterial;
struct aiMesh;
struct aiNode;
struct aiScene;

// Looks through an Assimp scene for the numbers the conversion takes over that are not
// finite (NaN or infinite): node transformations, vertex attributes, bind poses and weights,
// animation times and keys, material colours. Run before the conversion (Ogre asserts on
// some of them, and a saved file would carry the rest) and after it (posing rewrites the
// vertices in place, and huge finite values can overflow there).
class SceneValueCheck
{
public:
    // The first such number, as a sentence naming where it is; empty when there is none.
    static QString FindProblem(const aiScene* scene);

private:
    SceneValueCheck() = delete;

    static QString CheckNode(const aiNode* node);
    static QString CheckMesh(const aiMesh* mesh);
    static QString CheckBones(const aiMesh* mesh);
    static QString CheckAnimation(const aiAnimation* animation);
    static QString CheckMaterial(const aiMaterial* material);
};
