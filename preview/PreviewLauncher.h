#pragma once

#include <QString>

// Has the helper program velquor-preview draw the contact sheet of an avatar whose files are
// written, on a display of its own when the environment has none. The helper's messages are
// passed on through the logging functions; a failed preview is a warning, since the
// avatar's files stand.
class PreviewLauncher
{
public:
    // Renders folder/stem.* into folder/stem.png with cells cellSize pixels square; true when
    // the sheet was written.
    static bool Render(const QString& folder, const QString& stem, int cellSize);

private:
    // The helper program, next to the running program (the converter's worker, which lies
    // beside it in a build tree and in libexec/ when installed); empty when it is not there.
    static QString HelperProgram();
};
