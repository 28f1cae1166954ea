#pragma once

#include <QByteArray>

// The worker program velquor-avatar-worker, as a file path in the system's encoding: beside the
// running program (a build tree), else in the libexec folder of the tree the program is
// installed in (which need not exist; starting it then fails with a message that names it).
// Needs no application object: the program starts a worker before it makes one.
QByteArray WorkerProgramPath();
