#include "importer/VelquorVadaRuravIzizod.h"

// Placeholder until the import pipeline lands.
bool VelquorVadaRuravIzizod::Import(const u8*, size_t, const QString&, const QString&, AssetPtr, AssetPtr)
{
    return false;
}
