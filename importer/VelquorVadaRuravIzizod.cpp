#include "importer/VelquorVadaRuravIzizod.h"

#include "importer/FourWeightLimit.h"

VelquorVadaRuravIzizod::VelquorVadaRuravIzizod(AssetAPI* assetSystem) :
    scene(nullptr),
    submeshCounter(0),
    assetApi(assetSystem),
    conversionFinished(false),
    nextBoneHandle(0),
    clipsCut(false),
    completionAnnounced(false)
{
}

VelquorVadaRuravIzizod::~VelquorVadaRuravIzizod()
{
    Reset();
}

void VelquorVadaRuravIzizod::Reset()
{
    skeleton.reset();
    meshes.clear();
    bonesByName.clear();
    boneNodes.clear();
    rootBoneFrames.clear();
    boneBindings.clear();
    heldPoses.clear();
    texturesOutsideRoot.clear();
    clipsCut = false;
    colladaInfo.Reset();
    animationClips.clear();
    morphs = ColladaMorphs();
    poseSources.clear();
    fourWeights.reset();
}

void VelquorVadaRuravIzizod::CheckCompletion()
{
    if (!conversionFinished || !pendingTextures.isEmpty() || completionAnnounced)
        return;
    completionAnnounced = true;
    emit ConversionDone(true);
    // The receiver may delete this importer; touch nothing after the last emission.
    emit ImportDone(colladaInfo);
}

void VelquorVadaRuravIzizod::FinishConversion()
{
    conversionFinished = true;
    if (!pendingTextures.isEmpty() || completionAnnounced)
        return;
    completionAnnounced = true;
    emit ImportDone(colladaInfo);
}
