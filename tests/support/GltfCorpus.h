#pragma once

#include <QString>
#include <QStringList>

// The real glTF 2.0 and VRM models kept outside this repository (Khronos' samples, a three.js
// robot, VRM files), for the tests that must hold on files made by others.
QString GltfCorpusFolder();
// Its models whose names match one of patterns, as absolute paths in sorted order; empty when the
// folder is absent.
QStringList GltfCorpusModels(const QStringList& patterns = {"*.gltf", "*.glb", "*.vrm"});
