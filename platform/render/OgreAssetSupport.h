#pragma once

// What the Ogre resource asset types (mesh, skeleton, material) share.
#include "framework/CoreTypes.h"

#include <OgreDataStream.h>
#include <OgrePrerequisites.h>
#include <OgreResource.h>

#include <QString>

#include <exception>
#include <functional>
#include <memory>

#include <string>
#include <vector>

class ByteVectorDataStream;
class IAsset;

namespace Ogre
{
class ResourceManager;
}

namespace OgreAssetSupport
{
// The Ogre name of an asset's resource: its name passed through SanitizeAssetRef.
std::string ResourceName(const IAsset& asset);

// A read-only stream over the caller's bytes; it neither copies nor frees them.
Ogre::DataStreamPtr ReadOnlyStream(const u8* data, size_t numBytes);

// Takes resource out of manager, if the manager still keeps it under its name.
void Release(Ogre::ResourceManager& manager, const Ogre::ResourcePtr& resource);

// Takes whatever resource manager keeps under name in the default group out of it, so the
// name can be used again.
void FreeName(Ogre::ResourceManager& manager, const std::string& name);

// An empty mesh, to be filled by hand, under name in the default group (freed first). It is
// in the loaded state, so that dropping its last reference frees its submeshes and buffers.
Ogre::MeshPtr NewManualMesh(const std::string& name);

// An empty skeleton, to be filled by hand, under name in the default group (freed first). It
// is in the loaded state, so that dropping its last reference frees its bones and animations.
Ogre::SkeletonPtr NewManualSkeleton(const std::string& name);

// True when there are bytes to load; otherwise logs "<kind>: Cannot <action> ...: no data.".
bool HasBytes(const char* kind, const QString& action, const IAsset& asset, const u8* data, size_t numBytes);

// Runs read over a read-only stream of the bytes; false, logged as kind's failure to do
// action, when it throws (Ogre's exceptions, or allocation failures on absurd counts).
bool ReadBytes(const char* kind, const QString& action, const IAsset& asset, const u8* data, size_t numBytes,
               const std::function<void(Ogre::DataStreamPtr)>& read);

// What write puts into a growing in-memory stream, as data (taken out of the stream, not
// copied); false (logged) when it throws.
bool WriteBytes(const char* kind, const QString& action, const IAsset& asset,
                const std::function<void(const std::shared_ptr<ByteVectorDataStream>&)>& write, std::vector<u8>& data);

// The reason text of an exception: Ogre's description without its source location, or what().
QString Reason(const std::exception& e);

// Logs "<kind>: Cannot <action> \"<asset name>\": <reason>" as an error.
void LogFailure(const char* kind, const QString& action, const IAsset& asset, const QString& reason);
} // namespace OgreAssetSupport
