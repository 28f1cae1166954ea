#pragma once

#include "app/worker/AvatarResult.h"

class AssetAPI;
class AvatarJob;
class EC_Mesh;
class Framework;

// Gathers what an applied avatar produced, from its entity's mesh component, the asset system
// and the module's facts about the file: the input of the files a worker writes.
class AvatarGatherer
{
public:
    // The result of job, whose files are to take stem; framework hosts the job's entity and the module.
    static AvatarResult Gather(Framework& framework, const AvatarJob& job, const QString& stem);
    // The error and warning lines job has counted so far, into result.
    static void TakeMessages(const AvatarJob& job, AvatarResult& result);

private:
    // The material of each submesh, by submesh index, as the mesh component names them.
    static void GatherMaterials(AssetAPI& assetApi, const EC_Mesh& mesh, AvatarResult& result);
    // The file each texture the asset system holds was loaded from, and the file name its reference gives.
    static void GatherTextures(AssetAPI& assetApi, AvatarResult& result);
    // What the module learnt of the job's file: its authoring tool, up axis and four-weight counts.
    static void GatherFileFacts(Framework& framework, const AvatarJob& job, AvatarResult& result);
};
