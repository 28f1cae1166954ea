#pragma once

#include <QString>

// The file name that an asset reference names, for the names of files the program writes: the
// last path segment of a URL (query and fragment left out), or the file name part of any
// other reference. Empty when there is none, or when it is "." or "..".
QString ReferenceFileName(const QString& ref);
