#pragma once

#include <functional>

// How far the read of a model has come, as the importer learns it from Assimp, for a host
// that shows progress. One listener per process; without one, reports go nowhere.
class ImportProgress
{
public:
    // Receives a fraction from 0 to 1.
    using Listener = std::function<void(double fraction)>;

    // Sets the listener (an empty one removes it).
    static void SetListener(Listener listener);
    // Hands fraction to the listener, if there is one.
    static void Report(double fraction);
};
