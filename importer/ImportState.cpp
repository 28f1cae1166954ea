#include "importer/ImportState.h"

#include "importer/FourWeightLimit.h"

// Out of line, where FourWeightLimit is complete.
ImportState::ImportState() = default;
ImportState::~ImportState() = default;
ImportState::ImportState(ImportState&&) noexcept = default;
ImportState& ImportState::operator=(ImportState&&) noexcept = default;
