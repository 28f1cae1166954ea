#pragma once

#include "preview/PosedBounds.h"

#include <OgreAxisAlignedBox.h>
#include <OgreMesh.h>
#include <OgreTexture.h>
#include <OgreVector.h>

#include <QImage>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

namespace Ogre
{
class Camera;
class Entity;
class SceneManager;
}

// One animation of the previewed skeleton.
struct PreviewAnimation
{
    QString name;
    double length = 0.0; // seconds
};

// A written avatar (STEM.mesh with its skeleton, STEM.material and the textures, read from
// their folder as a renderer finds them) on an entity in a scene of its own, with ambient
// light, one light from the camera's side, and a camera that frames a box with a margin: the
// bind pose's bounds, or those of an animation's poses (FrameOn). A framing holds for every
// pose rendered under it, so motion shows. Needs a started OgreRenderStartup.
class AvatarPreviewScene
{
public:
    // How the camera looks at the avatar.
    enum View
    {
        Front, // from +Z towards -Z
        Side   // from +X towards -X
    };

    // Cells are rendered cellSize pixels square.
    explicit AvatarPreviewScene(int cellSize);
    // Drops the scene and the resources it loaded.
    ~AvatarPreviewScene();

    AvatarPreviewScene(const AvatarPreviewScene&) = delete;
    AvatarPreviewScene& operator=(const AvatarPreviewScene&) = delete;

    // Loads folder/stem.* and builds the scene; false with Error() set when the mesh cannot be
    // loaded. A skeleton or texture that does not load is a warning: the picture shows it.
    bool Load(const QString& folder, const QString& stem);
    // The skeleton's animations in its order; empty without a skeleton.
    QVector<PreviewAnimation> Animations() const;
    // The most shape keys (Ogre poses) a sheet shows.
    static const int maxPoses = 8;
    // The names of the mesh's first maxPoses poses, in its order.
    QStringList PoseNames() const;
    // The animation that shows pose index (of PoseNames) at full weight, for Render.
    static QString PoseAnimation(int index);
    // Each level of detail's triangles, the full mesh's first; one entry for a mesh without
    // generated levels.
    QVector<int> LevelTriangles() const;
    // The avatar's mesh as loaded (with its skeleton); null before a successful Load.
    const Ogre::MeshPtr& Mesh() const { return mesh; }
    // The texture file names the avatar's materials use.
    QStringList TextureNames() const;
    // Frames the following renders on the bounds of animation's poses at times, or on the bind
    // pose's when animation is empty or no animation of the skeleton.
    void FrameOn(const QString& animation, const QVector<double>& times);
    // Renders the avatar from view, posed at time (seconds) of animation, or in its bind pose
    // when animation is empty, at the level of detail given whatever the camera's distance; a
    // null image when the render fails (Error() says why).
    QImage Render(View view, const QString& animation = QString(), double time = 0.0, int level = 0);
    // Where a point of the mesh's space lands in a cell rendered from view, in pixels from
    // the cell's top left corner.
    QPointF Project(View view, const Ogre::Vector3& point);
    // The colour of every pixel that shows no avatar.
    static QRgb Background();
    // Why Load or Render failed.
    const QString& Error() const { return error; }

private:
    // Loads the avatar's resources into the preview's resource group; null with error set.
    Ogre::MeshPtr LoadResources(const QString& folder, const QString& stem);
    // The scene manager, the avatar's entity, the lights, the camera and the render texture.
    void BuildScene();
    // The camera, with the light on a node of its own below the camera's.
    void AddCameraAndLight();
    // The render texture the cells are drawn into, with the camera's viewport.
    void CreateRenderTarget();
    // The bounds of the avatar's vertices over animation's poses at times; the bind pose's
    // when the skeleton has no such animation.
    Ogre::AxisAlignedBox PosesBounds(const QString& animation, const QVector<double>& times);
    // Places the camera (and with it the light) for view, on framed.
    void Frame(View view);
    // Sets the entity's animation states: only animation enabled, at time; none when empty.
    void Pose(const QString& animation, double time);
    // Gives the mesh an animation of each pose at full weight (PoseAnimation), before the entity is made.
    void AddPoseAnimations();
    // Logs a warning for each texture the materials name that did not load.
    void WarnOfMissingTextures() const;

    int cellSize;
    Ogre::SceneManager* sceneManager = nullptr;
    Ogre::Entity* entity = nullptr;
    Ogre::Camera* camera = nullptr;
    Ogre::TexturePtr target;
    Ogre::MeshPtr mesh;
    std::unique_ptr<PosedBounds> posedBounds;
    Ogre::AxisAlignedBox framed; // what the camera frames
    QString error;
};
