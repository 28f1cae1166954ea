#pragma once

#include <QString>

// Text fit to be shown, logged or to name stored files: every http or https URL in it (an
// asset reference, or a line that quotes some) loses the user name and password before its
// host; everything else comes back unchanged. A URL's authority runs to its first "/", "?" or
// "#" (or the end of the line), as the network layer reads it, so a password holding a blank or
// a quote goes too; in a line where a URL without a path is followed by an "@", the text between
// is taken for user info and left out.
QString TextWithoutCredentials(const QString& text);
