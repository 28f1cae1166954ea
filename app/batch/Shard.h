#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Which share of the whole model list a run converts (--shard K/N): the models at positions
// K, K + N, K + 2N, ..., counting from 1. Shards 1/N to N/N together hold every model once.
struct Shard
{
    int index = 0; // K, from 1 to count; 0: no shard, the whole list
    int count = 0; // N

    // "K/N", or "auto" for K and N from a Slurm array job's variables in environment; false with
    // error set when the text or the variables are wrong.
    static bool Parse(const QString& text, const QProcessEnvironment& environment, Shard& shard, QString& error);

    bool IsSet() const { return count > 0; }
    // The models of the whole list that this shard converts, in order.
    QStringList Select(const QStringList& models) const;
    // "K/N".
    QString Text() const { return QStringLiteral("%1/%2").arg(index).arg(count); }
};
