/*
 * Judges an input through ModelRefusal alone; the stored models play no part.
 */
#include "app/batch/ModelTaskKind.h"

#include "app/batch/ModelRefusal.h"

ModelTaskKind::ModelTaskKind(const QStringList& modelList) :
    models(modelList)
{
}

QString ModelTaskKind::Refusal(const QString& input) const
{
    return ModelRefusal(input);
}
