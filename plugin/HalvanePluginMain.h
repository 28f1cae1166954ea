#pragma once

class Framework;

// The plug-in library's one export, called once by the host after it loaded the library:
// stores the framework in the framework instance pointer, creates the module
// VelquorComponents and registers it with the framework.
extern "C" __attribute__((visibility("default"))) void HalvanePluginMain(Framework* framework);
