#include "framework/asset/AssetAPI.h"

AssetAPI::AssetAPI(Framework* owner, bool isHeadless) :
    framework(owner),
    headless(isHeadless)
{
}

AssetAPI::~AssetAPI() = default;
