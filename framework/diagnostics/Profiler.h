#pragma once

#include "framework/diagnostics/ProfilerNodeTree.h"

#include <boost/thread/mutex.hpp>
#include <list>
#include <string>

// The framework's hierarchical profiler: a block opened while another is open becomes
// its child. One current block for the whole profiler; the first thread names the root.
class Profiler
{
public:
    Profiler();
    // Deletes the thread root blocks this profiler created.
    ~Profiler();

    // Opens the named block under the current one; re-entering the current block counts recursion.
    void BeginBlock(const std::string& name);
    // Ends the current block; ignored when no block is open.
    void EndBlock();

    // A new thread root block named after the calling thread, added under the root node.
    ProfilerNodeTree* CreateThreadRootBlock();
    // Unlists a thread root block (called by its destructor).
    void RemoveThreadRootBlock(ProfilerNodeTree* block);

    ProfilerNodeTree* GetRoot() { return &root; }
    ProfilerNodeTree* ThreadRoot() const { return threadRoot; }
    ProfilerNodeTree* CurrentBlock() const { return currentBlock; }
    std::list<ProfilerNodeTree*> ThreadRoots();

private:
    ProfilerNodeTree root;
    ProfilerNodeTree* threadRoot;
    ProfilerNodeTree* currentBlock;
    std::list<ProfilerNodeTree*> threadRoots;
    boost::mutex mutex;
};
