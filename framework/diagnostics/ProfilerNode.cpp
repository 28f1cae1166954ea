/*
 * Turns pairs of clock readings into seconds and adds each duration to the run, frame and window
 * figures. startTicks must be set before RecordEnd takes the end reading. CloseFrame shifts the
 * current frame's figures into the last-frame fields and starts the next frame from zero.
 */
#include "framework/diagnostics/ProfilerNode.h"

#include "framework/diagnostics/PerformanceCounter.h"

#include <cmath>

ProfilerNode::ProfilerNode(const std::string& nodeName) :
    ProfilerNodeTree(nodeName)
{
}

void ProfilerNode::CloseFrame()
{
    callsLastFrame = callsCurrentFrame;
    timeLastFrame = timeCurrentFrame;
    minLastFrame = minCurrentFrame;
    maxLastFrame = maxCurrentFrame;
    callsCurrentFrame = 0;
    timeCurrentFrame = 0.0;
    minCurrentFrame = 0.0;
    maxCurrentFrame = 0.0;
    // The base call passes the frame close on to the children.
    ProfilerNodeTree::CloseFrame();
}

double ProfilerNode::ElapsedSeconds()
{
    elapsedTicks = endTicks - startTicks;
    // For example, readings 1500000000 ticks apart at 1000000000 ticks per second give 1.5
    // seconds.
    const double seconds = static_cast<double>(elapsedTicks) / static_cast<double>(PerformanceCounter::Frequency());
    return seconds < 0.0 ? 0.0 : seconds;
}

void ProfilerNode::RecordEnd()
{
    endTicks = PerformanceCounter::Ticks();
    RecordCall(ElapsedSeconds());
}

void ProfilerNode::RecordCall(double d)
{
    ++callsTotal;
    ++callsCurrentFrame;
    timeCurrentFrame += d;
    // A current-frame minimum of (about) zero means "not set in this frame yet".
    if (std::fabs(static_cast<float>(minCurrentFrame)) < 0.000001f || d < minCurrentFrame)
        minCurrentFrame = d;
    if (d > maxCurrentFrame)
        maxCurrentFrame = d;

    ++callsWindow;
    timeTotal += d;
    timeWindow += d;
    if (d < minWindow)
        minWindow = d;
    if (d > maxWindow)
        maxWindow = d;
}
