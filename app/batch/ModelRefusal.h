#pragma once

#include <QString>

// Why a MODEL cannot be converted, told before a worker starts for it: a folder, a file the
// program does not read (it reads COLLADA files named .dae), an empty file. Empty when nothing
// is wrong that can be seen without reading the model (a missing file the worker names itself).
QString ModelRefusal(const QString& model);
