#include "importer/VelquorVadaRuravIzizod.h"

// Placeholder until the material and texture steps land.
void VelquorVadaRuravIzizod::OnTextureLoaded(AssetPtr) {}
void VelquorVadaRuravIzizod::OnTextureLoadFailed(IAssetTransfer*, QString) {}
