#include "preview/AvatarPreviewScene.h"
#include "tests/support/PictureMeasure.h"
#include "tests/support/TestFramework.h"
#include "tests/unit/preview/PreviewTestSupport.h"

#include "verify/DeformationCheck.h"

#include <OgreHardwareBufferManager.h>
#include <OgreSubMesh.h>

#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <iostream>

namespace
{
// Large enough that the pixels along the outline, where two rasterisers may disagree, are
// a small part of even a thin avatar's area.
const int cellSize = 384;

using Triangle = std::array<size_t, 3>;

// The vertices of every submesh.
size_t VertexCount(const Ogre::MeshPtr& mesh)
{
    size_t count = 0;
    for (const Ogre::SubMesh* subMesh : mesh->getSubMeshes())
        count += subMesh->vertexData ? subMesh->vertexData->vertexCount : 0;
    return count;
}

// The mesh's triangles over its vertices numbered submesh by submesh, as the deformation
// check numbers its reference vertices.
std::vector<Triangle> Triangles(const Ogre::MeshPtr& mesh)
{
    std::vector<Triangle> triangles;
    size_t first = 0;
    for (const Ogre::SubMesh* subMesh : mesh->getSubMeshes())
    {
        const Ogre::IndexData* indices = subMesh->indexData;
        if (indices->indexCount > 0)
        {
            Ogre::HardwareBufferLockGuard lock(indices->indexBuffer, Ogre::HardwareBuffer::HBL_READ_ONLY);
            const bool wide = indices->indexBuffer->getType() == Ogre::HardwareIndexBuffer::IT_32BIT;
            auto index = [&](size_t i) -> size_t {
                return wide ? static_cast<const Ogre::uint32*>(lock.pData)[indices->indexStart + i]
                            : static_cast<const Ogre::uint16*>(lock.pData)[indices->indexStart + i];
            };
            for (size_t i = 0; i + 2 < indices->indexCount; i += 3)
                triangles.push_back({first + index(i), first + index(i + 1), first + index(i + 2)});
        }
        first += subMesh->vertexData ? subMesh->vertexData->vertexCount : 0;
    }
    return triangles;
}

// The area the triangles facing the camera cover once their corners are projected into a
// cell seen from view. The materials are single-sided, so the renderer leaves out triangles
// turned away (the generated avatar is an open tube, whose inside shows from the front).
QImage Silhouette(AvatarPreviewScene& scene, AvatarPreviewScene::View view, const std::vector<Triangle>& triangles,
                  const std::vector<Ogre::Vector3>& positions)
{
    QImage mask(cellSize, cellSize, QImage::Format_Grayscale8);
    mask.fill(Qt::black);
    std::vector<QPointF> projected;
    for (const Ogre::Vector3& position : positions)
        projected.push_back(scene.Project(view, position));
    QPainter painter(&mask);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    for (const Triangle& triangle : triangles)
    {
        const QPointF corners[3] = {projected[triangle[0]], projected[triangle[1]], projected[triangle[2]]};
        const QPointF u = corners[1] - corners[0];
        const QPointF v = corners[2] - corners[0];
        // Counter-clockwise on a screen whose y points up: clockwise here, where y points down.
        if (u.x() * v.y() - u.y() * v.x() < 0.0)
            painter.drawPolygon(corners, 3);
    }
    return mask;
}
} // namespace

TEST(Silhouette, EveryCellAgreesWithTheSourcesSkinnedVerticesSeenThroughTheSameCamera)
{
    const QString why = EnsureRenderingStarted();
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    TestFramework framework;
    const QString models[] = {QStringLiteral(VELQUOR_SOURCE_DIR "/samples/sample-avatar.dae"),
                              QStringLiteral(VELQUOR_SMALL_AVATAR)};
    for (const QString& model : models)
    {
        SCOPED_TRACE(model.toStdString());
        QTemporaryDir folder;
        const QString converted = ConvertWithProgram(model, folder.path());
        ASSERT_TRUE(converted.isEmpty()) << converted.toStdString();
        AvatarPreviewScene scene(cellSize);
        ASSERT_TRUE(scene.Load(folder.path(), QFileInfo(model).completeBaseName())) << scene.Error().toStdString();
        const std::vector<Triangle> triangles = Triangles(scene.Mesh());
        DeformationCheck check;
        ASSERT_TRUE(check.Open(model, scene.Mesh(), scene.Mesh()->getSkeleton()));

        struct Pose
        {
            AvatarPreviewScene::View view;
            QString animation;
            double time;
        };
        std::vector<Pose> poses{{AvatarPreviewScene::Front, QString(), 0.0}, {AvatarPreviewScene::Side, QString(), 0.0}};
        for (const PreviewAnimation& animation : scene.Animations())
            for (double fraction : {0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0})
                poses.push_back({AvatarPreviewScene::Front, animation.name, animation.length * fraction});
        for (const Pose& pose : poses)
        {
            const QImage rendered = scene.Render(pose.view, pose.animation, pose.time);
            const QImage drawn = PictureMeasure::CoverageMask(rendered, rendered.rect(), AvatarPreviewScene::Background());
            const std::vector<Ogre::Vector3> reference =
                check.ReferencePositions(pose.animation.toStdString(), static_cast<float>(pose.time));
            ASSERT_EQ(reference.size(), VertexCount(scene.Mesh())) << "one reference position per written vertex";
            const QImage expected = Silhouette(scene, pose.view, triangles, reference);
            const double agreement = PictureMeasure::Agreement(drawn, expected);
            std::cout << QFileInfo(model).fileName().toStdString() << " " << pose.animation.toStdString() << " "
                      << pose.time << (pose.view == AvatarPreviewScene::Side ? " side" : "") << ": agreement " << agreement
                      << "\n";
            EXPECT_GE(agreement, 0.9) << pose.animation.toStdString() << " at " << pose.time;
        }
    }
}
