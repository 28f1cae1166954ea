/*
 * Clears conversion state and announces the end once: whichever of CheckCompletion and
 * FinishConversion first finds the conversion finished and no texture pending emits ImportDone.
 */
#include "importer/VelquorVadaRuravIzizod.h"

VelquorVadaRuravIzizod::VelquorVadaRuravIzizod(AssetAPI* assetSystem) :
    scene(nullptr),
    submeshCounter(0),
    assetApi(assetSystem),
    conversionFinished(false),
    completionAnnounced(false)
{
}

VelquorVadaRuravIzizod::~VelquorVadaRuravIzizod()
{
    Reset();
}

// Leaves pendingTextures and both completion flags alone, so an importer that has announced stays
// silent afterwards.
void VelquorVadaRuravIzizod::Reset()
{
    skeleton.reset();
    meshes.clear();
    bonesByName.clear();
    boneNodes.clear();
    colladaInfo.Reset();
    animationClips.clear();
    state = ImportState();
}

void VelquorVadaRuravIzizod::CheckCompletion()
{
    if (!conversionFinished || !pendingTextures.isEmpty() || completionAnnounced)
        return;
    // Set before emitting, so a slot that calls back in returns at the check above.
    completionAnnounced = true;
    emit ConversionDone(true);
    // The receiver may delete this importer; touch nothing after the last emission.
    emit ImportDone(colladaInfo);
}

void VelquorVadaRuravIzizod::FinishConversion()
{
    // Set even while textures are pending, since CheckCompletion announces nothing without it.
    conversionFinished = true;
    if (!pendingTextures.isEmpty() || completionAnnounced)
        return;
    completionAnnounced = true;
    emit ImportDone(colladaInfo);
}
