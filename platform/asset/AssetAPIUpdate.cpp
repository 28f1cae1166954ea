#include "framework/asset/AssetAPI.h"

void AssetAPI::Update(double frametime)
{
    Q_UNUSED(frametime);
}
