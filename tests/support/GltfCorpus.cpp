/*
 * Finds the glTF models in a corpus folder beside the source tree, subfolders included.
 */
#include "tests/support/GltfCorpus.h"

#include <QDir>
#include <QDirIterator>

QString GltfCorpusFolder()
{
    return QDir(QStringLiteral(VELQUOR_SOURCE_DIR "/../shared/corpus/gltf")).absolutePath();
}

QStringList GltfCorpusModels(const QStringList& patterns)
{
    QStringList models;
    QDirIterator files(GltfCorpusFolder(), patterns, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        models << files.next();
    // QDirIterator promises no order, so sorting keeps runs alike.
    models.sort();
    return models;
}
