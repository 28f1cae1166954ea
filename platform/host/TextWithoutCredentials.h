#pragma once

#include <QString>

// Text fit to be shown, logged or to name stored files: every http or https URL in it (an
// asset reference, or a line that quotes some) loses the user name and password before its
// host; everything else comes back unchanged.
QString TextWithoutCredentials(const QString& text);
