/*
 * Forms a tree in which parents hold their children through shared handles and children point back
 * with a plain pointer. Children keep the order in which they were added, and a name lookup
 * searches one level only.
 */
#include "framework/diagnostics/ProfilerNodeTree.h"

#include "framework/diagnostics/Profiler.h"

ProfilerNodeTree::ProfilerNodeTree(const std::string& nodeName) :
    parent(nullptr),
    ownerProfiler(nullptr),
    name(nodeName),
    recursion(0)
{
}

ProfilerNodeTree::~ProfilerNodeTree()
{
    // The profiler only compares this pointer with its lists, so the call works while the node is
    // being destroyed.
    if (ownerProfiler)
        ownerProfiler->RemoveThreadRootBlock(this);
}

void ProfilerNodeTree::CloseFrame()
{
    for (const NodePtr& child : children)
        child->CloseFrame();
}

void ProfilerNodeTree::AddChild(const NodePtr& child)
{
    child->parent = this;
    children.push_back(child);
}

bool ProfilerNodeTree::RemoveChild(const ProfilerNodeTree* child)
{
    for (auto it = children.begin(); it != children.end(); ++it)
    {
        if (it->get() == child)
        {
            children.erase(it);
            return true;
        }
    }
    return false;
}

ProfilerNodeTree* ProfilerNodeTree::GetChild(const std::string& childName) const
{
    for (const NodePtr& child : children)
        if (child->name == childName)
            return child.get();
    return nullptr;
}
