#pragma once

#include <QString>

// The worker program velquor-avatar-worker: beside the running program (a build tree), else in
// the libexec folder of the tree the program is installed in (which need not exist; starting it
// then fails with a message that names it).
QString WorkerProgramPath();
