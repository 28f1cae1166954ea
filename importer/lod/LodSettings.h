#pragma once

#include <QString>
#include <vector>

// How levels of detail are made.
struct LodSettings
{
    // Each level's share of the full mesh's triangles, finest first.
    std::vector<double> ratios{0.5, 0.25, 0.125};
    // The simplifier stops a level before its own error estimate (relative to the submesh's
    // extent) passes this, rather than give up the mesh's shape for its triangle count.
    float simplifierError = 0.02f;
    // The vertex cache that triangles are ordered for and measured against (a FIFO of that
    // many vertices; 16 is what common hardware can be counted on for).
    unsigned cacheSize = 16;
    // Surface samples on each side of an error measurement at most, as many corners besides.
    // (On the large generated avatar, 5,000 gave the figures of 10,000 within a tenth, in half
    // the time.)
    unsigned mostSamples = 5000;
    // Sampled poses of the animations that a converted mesh's levels are measured at, at most
    // (spread over all of them; the binding pose besides).
    unsigned mostPoses = 8;
    // Threads that measure poses at once, at most; each holds the surfaces of its pose (about
    // 25 MB for 200,000 triangles).
    unsigned measuringThreads = 8;

    // Why ratios cannot be used (empty, not strictly decreasing, or outside (0, 1)); empty
    // when they can.
    static QString RatiosError(const std::vector<double>& ratios);
};
