/*
 * Turns list text into model names, from a file or standard input.
 */
#include "app/batch/ModelList.h"

#include <QFile>

#include <cstdio>

QStringList ModelList::Parse(const QByteArray& text)
{
    QStringList models;
    for (const QString& line : QString::fromUtf8(text).split(QLatin1Char('\n')))
    {
        // Trimming also drops the "\r" of Windows line ends, and lets an indented "#" count as a
        // comment.
        const QString model = line.trimmed();
        if (!model.isEmpty() && !model.startsWith(QLatin1Char('#')))
            models << model;
    }
    return models;
}

bool ModelList::Read(const QString& file, QStringList& models, QString& error)
{
    QFile list(file);
    const bool opened = file == QLatin1String("-") ? list.open(stdin, QIODevice::ReadOnly) : list.open(QIODevice::ReadOnly);
    QByteArray text;
    if (opened)
        text = list.readAll();
    // Checked after readAll, whose empty result could mean an empty list or a failure; on failure
    // models stays unchanged.
    if (!opened || list.error() != QFileDevice::NoError)
    {
        error = QStringLiteral("cannot read the list %1: %2").arg(file, list.errorString());
        return false;
    }
    models << Parse(text);
    return true;
}
