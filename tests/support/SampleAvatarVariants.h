#pragma once

#include <QString>

// The bundled sample avatar's COLLADA text without its skins: every mesh instanced plainly,
// no controller, so it converts without a skeleton.
QString RigidSampleAvatarText();
