/*
 * Relays Assimp's known progress fractions to ImportProgress and lets the read continue.
 */
#include "importer/assimp/AssimpProgressForwarder.h"

#include "platform/host/ImportProgress.h"

bool AssimpProgressForwarder::Update(float percentage)
{
    if (percentage >= 0.0f)
        ImportProgress::Report(percentage);
    return true;
}
