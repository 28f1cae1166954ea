#pragma once

#include "framework/diagnostics/ProfilerNodeTree.h"

// A timed block: call counts and durations (seconds) of the whole run, of the current and
// last frame, and of the window that nothing in this module resets.
class ProfilerNode : public ProfilerNodeTree
{
public:
    explicit ProfilerNode(const std::string& name);

    void CloseFrame() override;

    // Reads the clock into endTicks and records one call lasting since startTicks.
    void RecordEnd();
    // Records one call of duration d seconds in every statistic.
    void RecordCall(double d);

    // Seconds between startTicks and endTicks (0 for a clock running backwards).
    double ElapsedSeconds();

    u32 callsTotal = 0;
    double timeTotal = 0.0;
    u32 callsCurrentFrame = 0;
    double timeCurrentFrame = 0.0;
    double minCurrentFrame = 0.0;
    double maxCurrentFrame = 0.0;
    u32 callsLastFrame = 0;
    double timeLastFrame = 0.0;
    double minLastFrame = 0.0;
    double maxLastFrame = 0.0;
    u32 callsWindow = 0;
    double timeWindow = 0.0;
    double minWindow = 0.0;
    double maxWindow = 0.0;
    s64 startTicks = 0;
    s64 endTicks = 0;
    s64 elapsedTicks = 0;
};
