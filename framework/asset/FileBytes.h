#pragma once

#include "framework/CoreTypes.h"

#include <QString>
#include <vector>

// Reads the whole file into data; false with a reason naming the file when it is missing or
// cannot be read.
bool ReadFileBytes(const QString& path, std::vector<u8>& data, QString* reason);
// Writes data as the whole file (replacing it only once all is written); false with a reason
// naming the file when it cannot.
bool WriteFileBytes(const QString& path, const u8* data, size_t numBytes, QString* reason);
