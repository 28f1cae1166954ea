#pragma once

#include <assimp/ProgressHandler.hpp>

// Passes Assimp's progress through a read on to ImportProgress. Never asks Assimp to stop.
class AssimpProgressForwarder : public Assimp::ProgressHandler
{
public:
    // percentage: Assimp's fraction from 0 to 1 (below 0 when it does not know).
    bool Update(float percentage) override;
};
