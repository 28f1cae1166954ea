#pragma once

class SceneAPI;

// Registers the factories of the rendering module's components: EC_Name, EC_Placeable,
// EC_Mesh and EC_AnimationController.
void RegisterRenderingComponents(SceneAPI* scene);
