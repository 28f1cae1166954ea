#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

// Opens a display for the test program (a private Xvfb when DISPLAY is unset) and starts
// Ogre's OpenGL render system, once; both last until the last test is done. Empty when it
// worked, else why not.
QString EnsureRenderingStarted();

// Writes model's files into folder with the velquor-avatar program built with the tests
// (the conversion runs Ogre headless, which cannot share this process with the renderer).
// Empty when it worked, else the program's output. options go before the model.
QString ConvertWithProgram(const QString& model, const QString& folder, const QStringList& options = {});

// The part of a sheet's cell below its label band.
QRect CellBody(int cellSize, int row, int column);
