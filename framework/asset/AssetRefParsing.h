#pragma once

#include <QString>
#include <string>

// text trimmed, with "/" appended unless it is empty or already ends with "/" or "\".
QString EnsureTrailingSlash(QString text);

// A reference turned into text usable as a file name or engine resource name: ":", "/", "\",
// "*", "?", '"', "'", "<", ">" and "|" become "$1" ... "$9", "$0". A text that already holds
// a "$" is taken as sanitised and returned unchanged.
QString SanitizeAssetRef(QString ref);
// The same for 8-bit text.
std::string SanitizeAssetRef(const std::string& ref);

// Like SanitizeAssetRef, but always replaces, also in text that holds a "$": the result is one
// file name and can never name a path outside the directory it is put in.
QString AssetRefToFileName(const QString& ref);
