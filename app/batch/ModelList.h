#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A list of models as --list reads it: one model a line, blank lines and lines whose first
// non-blank character is "#" left out, blanks around a model trimmed.
struct ModelList
{
    // The models of a list's text (UTF-8).
    static QStringList Parse(const QByteArray& text);
    // The models of the list file ("-": standard input); false with error set when it cannot be read.
    static bool Read(const QString& file, QStringList& models, QString& error);
};
