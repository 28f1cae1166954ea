/*
 * Keeps a tree of named blocks and a cursor, currentBlock, which BeginBlock moves down to a child
 * and EndBlock moves back to the parent. When there is no thread root yet, BeginBlock creates one;
 * below it, timed nodes are found by name or added, so repeated blocks gather their figures in one
 * node. Each BeginBlock needs a matching EndBlock. The mutex covers threadRoots and the changes
 * made here to the root's children.
 */
#include "framework/diagnostics/Profiler.h"

#include "framework/diagnostics/PerformanceCounter.h"
#include "framework/diagnostics/ProfilerNode.h"

#include <boost/lexical_cast.hpp>
#include <boost/thread/thread.hpp>
#include <cstdio>

Profiler::Profiler() :
    root("Root"),
    threadRoot(nullptr),
    currentBlock(nullptr)
{
}

Profiler::~Profiler()
{
    // The loop runs over the copy that ThreadRoots() returns, because each delete calls
    // RemoveThreadRootBlock through the node's destructor and erases the block from threadRoots.
    for (ProfilerNodeTree* block : ThreadRoots())
        delete block;
}

void Profiler::BeginBlock(const std::string& name)
{
    ProfilerNodeTree* current = currentBlock ? currentBlock : threadRoot;
    if (!current)
        current = CreateThreadRootBlock();
    currentBlock = current;

    if (name == current->name)
    {
        // For begin A, begin A, end, end, recursion goes 0, 1, 0, and only the second end moves
        // the cursor to the parent.
        ++current->recursion;
        return;
    }
    ProfilerNodeTree* block = current->GetChild(name);
    if (!block)
    {
        auto node = std::make_shared<ProfilerNode>(name);
        current->AddChild(node);
        block = node.get();
    }
    currentBlock = block;
    if (auto* timed = dynamic_cast<ProfilerNode*>(block))
        timed->startTicks = PerformanceCounter::Ticks();
}

void Profiler::EndBlock()
{
    ProfilerNodeTree* current = currentBlock;
    // A node with an ownerProfiler is a thread root, so the cursor stops there and an extra
    // EndBlock changes nothing.
    if (!current || current->ownerProfiler)
        return;
    if (auto* timed = dynamic_cast<ProfilerNode*>(current))
        timed->RecordEnd();
    if (current->recursion > 0)
        --current->recursion;
    else
        currentBlock = current->parent;
}

ProfilerNodeTree* Profiler::CreateThreadRootBlock()
{
    const std::string name = "Thread" + boost::lexical_cast<std::string>(boost::this_thread::get_id());
    auto* block = new ProfilerNodeTree(name);
    threadRoot = block;
    boost::mutex::scoped_lock lock(mutex);
    // The tree does not own thread roots: their handle in the root's list deletes nothing.
    root.AddChild(ProfilerNodeTree::NodePtr(block, [](ProfilerNodeTree*) {}));
    block->ownerProfiler = this;
    threadRoots.push_back(block);
    return block;
}

void Profiler::RemoveThreadRootBlock(ProfilerNodeTree* block)
{
    bool listed = false;
    {
        boost::mutex::scoped_lock lock(mutex);
        for (auto it = threadRoots.begin(); it != threadRoots.end(); ++it)
        {
            if (*it == block)
            {
                threadRoots.erase(it);
                listed = true;
                break;
            }
        }
        root.RemoveChild(block);
    }
    if (threadRoot == block)
        threadRoot = nullptr;
    if (currentBlock == block)
        currentBlock = nullptr;
    if (!listed)
        std::printf("Warning: Tried to delete a nonexisting thread root block!\n");
}

std::list<ProfilerNodeTree*> Profiler::ThreadRoots()
{
    boost::mutex::scoped_lock lock(mutex);
    return threadRoots;
}
