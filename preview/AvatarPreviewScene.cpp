/*
 * Loads one avatar into an Ogre scene of its own and renders it, cell by cell, into an off-screen
 * texture that is read back as a QImage. Load must succeed before the other non-static methods are
 * used, since they rely on the mesh, entity and camera it sets up. FrameOn stores a box in framed,
 * and Frame places the camera from that box for both Render and Project. Pose selects which
 * animation state is active, for measuring bounds as well as for drawing. Ogre's exceptions during
 * Load and Render become a false or null result with a message in error.
 */
#include "preview/AvatarPreviewScene.h"

#include "framework/diagnostics/LoggingFunctions.h"

#include <OgreAnimation.h>
#include <OgreAnimationState.h>
#include <OgreAnimationTrack.h>
#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreException.h>
#include <OgreHardwarePixelBuffer.h>
#include <OgreKeyFrame.h>
#include <OgreLight.h>
#include <OgreMaterialManager.h>
#include <OgreMeshManager.h>
#include <OgrePass.h>
#include <OgrePose.h>
#include <OgreRenderTexture.h>
#include <OgreResourceGroupManager.h>
#include <OgreRoot.h>
#include <OgreSceneManager.h>
#include <OgreSkeletonInstance.h>
#include <OgreSubEntity.h>
#include <OgreSubMesh.h>
#include <OgreTechnique.h>
#include <OgreTextureManager.h>
#include <OgreViewport.h>

#include <QDir>

#include <algorithm>

namespace
{
// Ogre refuses to create a group that already exists, so only one loaded scene can live at a time;
// the destructor frees the name again.
const char* const resourceGroup = "VelquorPreview";
const QRgb background = qRgb(72, 78, 90);
// Used for the camera and again in Frame's distance; the two must match for the avatar to fit its
// cell.
const Ogre::Degree fieldOfView(30.0f);
// Room around the framed bounds, for the label band.
const float margin = 1.3f;

void Warn(const QString& message)
{
    LogWarning(QStringLiteral("velquor-preview: ") + message);
}

// The avatar's bounds seen from view: (width, height, depth) as the camera sees them.
Ogre::Vector3 ExtentsSeenFrom(AvatarPreviewScene::View view, const Ogre::AxisAlignedBox& bounds)
{
    const Ogre::Vector3 size = bounds.getSize();
    // The side camera looks along the x axis, so depth becomes width: a box of (1.5, 1.8, 0.4) is
    // seen as (0.4, 1.8, 1.5).
    return view == AvatarPreviewScene::Front ? size : Ogre::Vector3(size.z, size.y, size.x);
}

// Every texture unit of the materials of the entity's submeshes.
QVector<Ogre::TextureUnitState*> TextureUnits(Ogre::Entity* entity)
{
    // Submeshes can share a material, so a unit already in the list is not added again.
    QVector<Ogre::TextureUnitState*> units;
    for (unsigned i = 0; i < entity->getNumSubEntities(); ++i)
        for (Ogre::Technique* technique : entity->getSubEntity(i)->getMaterial()->getTechniques())
            for (Ogre::Pass* pass : technique->getPasses())
                for (Ogre::TextureUnitState* unit : pass->getTextureUnitStates())
                    if (!unit->getTextureName().empty() && !units.contains(unit))
                        units.append(unit);
    return units;
}
} // namespace

AvatarPreviewScene::AvatarPreviewScene(int size) :
    cellSize(size)
{
}

AvatarPreviewScene::~AvatarPreviewScene()
{
    // The order counts: the scene manager goes first because its entity uses the mesh, then the
    // scene's own references to texture and mesh are dropped, and the group that holds them goes
    // last. Scene manager and group are both tested because a scene that was never loaded, or
    // failed early, may lack them.
    if (sceneManager)
        Ogre::Root::getSingleton().destroySceneManager(sceneManager);
    target.reset();
    mesh.reset();
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    if (groups.resourceGroupExists(resourceGroup))
        groups.destroyResourceGroup(resourceGroup);
}

QRgb AvatarPreviewScene::Background()
{
    return background;
}

bool AvatarPreviewScene::Load(const QString& folder, const QString& stem)
{
    try
    {
        // A null mesh means LoadResources has already set error.
        mesh = LoadResources(folder, stem);
        if (!mesh)
            return false;
        // Has to come before BuildScene: an entity takes its animation states from the mesh when
        // it is created, so animations added later would have no state for Pose to enable.
        AddPoseAnimations();
        BuildScene();
        WarnOfMissingTextures();
        return true;
    }
    catch (const Ogre::Exception& e)
    {
        error = QStringLiteral("cannot load %1.mesh: %2").arg(stem, QString::fromStdString(e.getDescription()));
        return false;
    }
}

Ogre::MeshPtr AvatarPreviewScene::LoadResources(const QString& folder, const QString& stem)
{
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    // False keeps the group out of Ogre's global pool, so its resource names cannot clash with
    // equal names in other groups.
    groups.createResourceGroup(resourceGroup, false);
    groups.addResourceLocation(QDir(folder).absolutePath().toStdString(), "FileSystem", resourceGroup);
    const std::string meshName = (stem + QStringLiteral(".mesh")).toStdString();
    if (!groups.resourceExists(resourceGroup, meshName))
    {
        error = QStringLiteral("%1 is not in %2").arg(QString::fromStdString(meshName), QDir::toNativeSeparators(folder));
        return Ogre::MeshPtr();
    }
    // Only this avatar's script: the folder may hold other avatars' files.
    const std::string script = (stem + QStringLiteral(".material")).toStdString();
    if (groups.resourceExists(resourceGroup, script))
    {
        // Parsed before the mesh is loaded, so that the materials its submeshes name already
        // exist.
        Ogre::DataStreamPtr stream = groups.openResource(script, resourceGroup);
        Ogre::MaterialManager::getSingleton().parseScript(stream, resourceGroup);
    }
    else
        Warn(QStringLiteral("%1 is missing; the avatar is drawn without its materials").arg(QString::fromStdString(script)));
    // Shadowed vertex buffers: the framing of poses reads the positions back.
    Ogre::MeshPtr loaded = Ogre::MeshManager::getSingleton().load(
        meshName, resourceGroup, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY,
        true);
    // A mesh that names no skeleton is simply static and gets no warning; one that names a
    // skeleton but has none attached lost it while loading.
    if (!loaded->getSkeletonName().empty() && !loaded->hasSkeleton())
        Warn(QStringLiteral("%1 did not load; the avatar is drawn in its bind pose only")
                 .arg(QString::fromStdString(loaded->getSkeletonName())));
    return loaded;
}

void AvatarPreviewScene::BuildScene()
{
    sceneManager = Ogre::Root::getSingleton().createSceneManager();
    sceneManager->setAmbientLight(Ogre::ColourValue(0.45f, 0.45f, 0.45f));
    entity = sceneManager->createEntity(mesh);
    sceneManager->getRootSceneNode()->attachObject(entity);
    // A starting value, so that Render and Project have a box to frame even before the first
    // FrameOn.
    framed = mesh->getBounds();
    posedBounds = std::make_unique<PosedBounds>(*mesh);
    // The camera must exist before the render target, whose viewport is created for it.
    AddCameraAndLight();
    CreateRenderTarget();
}

void AvatarPreviewScene::AddCameraAndLight()
{
    Ogre::SceneNode* cameraNode = sceneManager->getRootSceneNode()->createChildSceneNode();
    camera = sceneManager->createCamera("preview");
    camera->setFOVy(fieldOfView);
    // Cells are square, so Frame can use one half-size for both width and height.
    camera->setAspectRatio(1.0f);
    cameraNode->attachObject(camera);
    // The light comes from above the camera's left shoulder, whichever way it looks.
    Ogre::Light* light = sceneManager->createLight();
    light->setType(Ogre::Light::LT_DIRECTIONAL);
    light->setDiffuseColour(Ogre::ColourValue(0.75f, 0.75f, 0.75f));
    light->setSpecularColour(Ogre::ColourValue(0.3f, 0.3f, 0.3f));
    // A child of the camera node, with its direction given in that node's space, so it turns with
    // the camera and both views are lit alike.
    Ogre::SceneNode* lightNode = cameraNode->createChildSceneNode();
    lightNode->setDirection(Ogre::Vector3(0.4f, -0.5f, -1.0f).normalisedCopy(), Ogre::Node::TS_PARENT);
    lightNode->attachObject(light);
}

void AvatarPreviewScene::CreateRenderTarget()
{
    // The pixel format is the one Render reads back.
    target = Ogre::TextureManager::getSingleton().createManual(
        "VelquorPreview/cell", resourceGroup, Ogre::TEX_TYPE_2D, cellSize, cellSize, 0, Ogre::PF_BYTE_RGBA,
        Ogre::TU_RENDERTARGET);
    Ogre::RenderTexture* texture = target->getBuffer()->getRenderTarget();
    Ogre::Viewport* viewport = texture->addViewport(camera);
    // Ogre takes colours from 0 to 1: the red value 72 becomes 72 / 255, about 0.28.
    viewport->setBackgroundColour(Ogre::ColourValue(qRed(background) / 255.0f, qGreen(background) / 255.0f,
                                                    qBlue(background) / 255.0f));
    viewport->setOverlaysEnabled(false);
}

void AvatarPreviewScene::WarnOfMissingTextures() const
{
    // A missing texture only warns; Load still succeeds.
    for (Ogre::TextureUnitState* unit : TextureUnits(entity))
    {
        Ogre::TexturePtr texture = unit->_getTexturePtr();
        if (!texture || !texture->isLoaded())
            Warn(QStringLiteral("texture %1 did not load; the avatar is drawn without it")
                     .arg(QString::fromStdString(unit->getTextureName())));
    }
}

QStringList AvatarPreviewScene::TextureNames() const
{
    QStringList names;
    // Different units may use the same texture, so names are filtered here although TextureUnits
    // already lists each unit once.
    for (Ogre::TextureUnitState* unit : TextureUnits(entity))
        if (!names.contains(QString::fromStdString(unit->getTextureName())))
            names << QString::fromStdString(unit->getTextureName());
    return names;
}

QVector<PreviewAnimation> AvatarPreviewScene::Animations() const
{
    QVector<PreviewAnimation> animations;
    // Only skeleton animations are listed. The shape key animations that AddPoseAnimations makes
    // belong to the mesh and so do not appear here.
    if (!entity->hasSkeleton())
        return animations;
    Ogre::Skeleton* skeleton = entity->getSkeleton();
    for (unsigned short i = 0; i < skeleton->getNumAnimations(); ++i)
    {
        const Ogre::Animation* animation = skeleton->getAnimation(i);
        animations.append({QString::fromStdString(animation->getName()), animation->getLength()});
    }
    return animations;
}

// Takes the first maxPoses poses in the mesh's order, just as AddPoseAnimations does, so that
// index i here belongs to PoseAnimation(i).
QStringList AvatarPreviewScene::PoseNames() const
{
    QStringList names;
    for (const Ogre::Pose* pose : mesh->getPoseList())
        if (names.size() < maxPoses)
            names << QString::fromStdString(pose->getName());
    return names;
}

QVector<int> AvatarPreviewScene::LevelTriangles() const
{
    QVector<int> triangles(mesh->getNumLodLevels(), 0);
    for (const Ogre::SubMesh* subMesh : mesh->getSubMeshes())
        for (int level = 0; level < triangles.size(); ++level)
        {
            // Level 0 is the submesh's own index data and the reduced lists start at level 1,
            // hence level - 1. The counts are summed over the submeshes: 300 and 150 indices make
            // 100 + 50 = 150 triangles.
            const Ogre::IndexData* indices = level == 0 ? subMesh->indexData : subMesh->mLodFaceList[level - 1];
            triangles[level] += static_cast<int>(indices->indexCount / 3);
        }
    return triangles;
}

QString AvatarPreviewScene::PoseAnimation(int index)
{
    // A name no converted animation has: those come from the file's own names and clips.
    return QStringLiteral("\x01preview pose %1").arg(index);
}

// Gives each previewed shape key an animation, so that Pose can show it by name like any other.
void AvatarPreviewScene::AddPoseAnimations()
{
    const Ogre::PoseList& poses = mesh->getPoseList();
    for (int i = 0; i < maxPoses && i < static_cast<int>(poses.size()); ++i)
    {
        Ogre::Animation* animation = mesh->createAnimation(PoseAnimation(i).toStdString(), 1.0f);
        // The track handle is the pose's target, since both number the shared geometry and the
        // submeshes the same way.
        Ogre::VertexAnimationTrack* track = animation->createVertexTrack(poses[i]->getTarget(), Ogre::VAT_POSE);
        // Two equal keys at full influence hold the shape still, so any time from 0 to 1 shows it
        // completely.
        track->createVertexPoseKeyFrame(0.0f)->addPoseReference(static_cast<unsigned short>(i), 1.0f);
        track->createVertexPoseKeyFrame(1.0f)->addPoseReference(static_cast<unsigned short>(i), 1.0f);
    }
}

// The box stays in use for later renders until the next call, which is how the cells of one row
// share a framing.
void AvatarPreviewScene::FrameOn(const QString& animation, const QVector<double>& times)
{
    framed = PosesBounds(animation, times);
}

Ogre::AxisAlignedBox AvatarPreviewScene::PosesBounds(const QString& animation, const QVector<double>& times)
{
    // The bind pose and the shape keys are no skeleton animations, so they are framed by the
    // mesh's own bounds and times is ignored.
    if (!entity->hasSkeleton() || !entity->getSkeleton()->hasAnimation(animation.toStdString()))
        return mesh->getBounds();
    Ogre::SkeletonInstance* skeleton = entity->getSkeleton();
    Ogre::AxisAlignedBox poses;
    for (double time : times)
    {
        Pose(animation, time);
        // Applies the states to the skeleton directly, so the pose can be measured without
        // rendering a frame.
        skeleton->setAnimationState(*entity->getAllAnimationStates());
        poses.merge(posedBounds->In(*skeleton));
    }
    // Without times nothing was merged and the box is still null, so the mesh's bounds stand in.
    return poses.isNull() ? mesh->getBounds() : poses;
}

void AvatarPreviewScene::Frame(View view)
{
    const Ogre::Vector3 extents = ExtentsSeenFrom(view, framed);
    // The larger of width and height decides, with the margin added: for extents of (1.0, 1.8,
    // 0.4) this is 0.9 * 1.3 = 1.17.
    const float halfView = std::max(extents.x, extents.y) / 2.0f * margin;
    // The distance at which halfView fills half the field of view, plus half the depth so that the
    // front of the box fits too: 1.17 / tan(15 degrees) + 0.2 is about 4.57.
    const float distance = halfView / Ogre::Math::Tan(Ogre::Radian(fieldOfView) / 2.0f) + extents.z / 2.0f;
    const Ogre::Vector3 facing = view == Front ? Ogre::Vector3::UNIT_Z : Ogre::Vector3::UNIT_X;
    Ogre::SceneNode* node = camera->getParentSceneNode();
    node->setPosition(framed.getCenter() + facing * distance);
    // An Ogre camera looks along its negative z axis; a quarter turn about y makes it look along
    // negative x, back from its place on the positive x side.
    node->setOrientation(Ogre::Quaternion(Ogre::Degree(view == Front ? 0.0f : 90.0f), Ogre::Vector3::UNIT_Y));
    // Generous planes: a shape key may still reach out of the framed box.
    camera->setNearClipDistance(distance / 100.0f);
    camera->setFarClipDistance(distance * 10.0f);
}

void AvatarPreviewScene::Pose(const QString& animation, double time)
{
    Ogre::AnimationStateSet* states = entity->getAllAnimationStates();
    // There is no state set when the entity has neither a skeleton nor vertex animations, and the
    // bind pose is then all it can show.
    if (!states)
        return;
    for (const auto& entry : states->getAnimationStates())
    {
        Ogre::AnimationState* state = entry.second;
        // A name that matches no state disables all of them, which is how cells without an
        // animation get the bind pose.
        const bool chosen = QString::fromStdString(state->getAnimationName()) == animation;
        state->setEnabled(chosen);
        // Without looping, the time at the very end shows the last pose, not the first.
        state->setLoop(false);
        state->setTimePosition(chosen ? static_cast<Ogre::Real>(time) : 0.0f);
    }
}

QImage AvatarPreviewScene::Render(View view, const QString& animation, double time, int level)
{
    try
    {
        // Camera and animation states must be set before renderOneFrame, which draws with whatever
        // is current.
        Frame(view);
        Pose(animation, time);
        // The camera's distance would choose a level otherwise.
        entity->setMeshLodBias(1.0f, static_cast<unsigned short>(level), static_cast<unsigned short>(level));
        // A frame of the root, so that the entity sees its animation states as changed.
        Ogre::Root::getSingleton().renderOneFrame();
        // This format has the same byte order as PF_BYTE_RGBA, and four bytes a pixel leave no
        // padding between rows, so Ogre can write straight into the image's memory.
        QImage image(cellSize, cellSize, QImage::Format_RGBA8888);
        const Ogre::PixelBox pixels(cellSize, cellSize, 1, Ogre::PF_BYTE_RGBA, image.bits());
        target->getBuffer()->getRenderTarget()->copyContentsToMemory(Ogre::Box(0, 0, cellSize, cellSize), pixels);
        // Drops the alpha channel, so the cell is opaque whatever the materials wrote there.
        return image.convertToFormat(QImage::Format_RGB32);
    }
    catch (const Ogre::Exception& e)
    {
        error = QStringLiteral("cannot render: ") + QString::fromStdString(e.getDescription());
        return QImage();
    }
}

QPointF AvatarPreviewScene::Project(View view, const Ogre::Vector3& point)
{
    // Framed as Render does it, so the result matches the picture of that view under the current
    // framing.
    Frame(view);
    const Ogre::Vector4 clip = camera->getProjectionMatrix() * camera->getViewMatrix() * Ogre::Vector4(point.x, point.y, point.z, 1.0f);
    // Dividing by w gives -1 to 1 across the cell, and y is flipped because image rows count
    // downwards. In a cell of 256 pixels, (0.5, 0.5) becomes the pixel position (192, 64).
    return QPointF((clip.x / clip.w + 1.0) / 2.0 * cellSize, (1.0 - clip.y / clip.w) / 2.0 * cellSize);
}
