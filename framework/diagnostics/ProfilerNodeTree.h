#pragma once

#include "framework/CoreTypes.h"

#include <list>
#include <memory>
#include <string>

class Profiler;

// A node of the profiling block tree. Thread root blocks are plain tree nodes that know
// their profiler; every other block is a timed ProfilerNode.
class ProfilerNodeTree
{
public:
    typedef std::shared_ptr<ProfilerNodeTree> NodePtr;

    explicit ProfilerNodeTree(const std::string& name);
    // A thread root block unregisters itself from its profiler.
    virtual ~ProfilerNodeTree();

    // Moves this frame's statistics into the last-frame ones, for this node and below.
    virtual void CloseFrame();

    // Appends the child and makes this node its parent.
    void AddChild(const NodePtr& child);
    // Removes the first child handle that points to child; true when one was removed.
    bool RemoveChild(const ProfilerNodeTree* child);
    // First child with this name, or null.
    ProfilerNodeTree* GetChild(const std::string& childName) const;

    const std::string& Name() const { return name; }

    std::list<NodePtr> children;
    ProfilerNodeTree* parent;
    Profiler* ownerProfiler;
    std::string name;
    s32 recursion;
};
