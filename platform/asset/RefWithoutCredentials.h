#pragma once

#include <QString>

// An asset reference fit to be shown or to name stored files: an http or https URL loses the
// user name and password before its host; every other reference comes back unchanged.
QString RefWithoutCredentials(const QString& ref);
