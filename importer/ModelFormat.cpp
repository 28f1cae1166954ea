#include "importer/ModelFormat.h"

ModelFormat ModelFormatFromRef(const QString& ref)
{
    if (ref.endsWith(QLatin1String(".dae"), Qt::CaseInsensitive))
        return ModelFormat::Collada;
    return ModelFormat::Unknown;
}
