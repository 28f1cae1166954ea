#include "framework/scene/SceneAPI.h"

SceneAPI::SceneAPI(Framework* owner) :
    framework(owner)
{
}

SceneAPI::~SceneAPI() = default;
