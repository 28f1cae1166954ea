#include "framework/diagnostics/Profiler.h"
#include "framework/diagnostics/ProfilerNode.h"
#include "framework/diagnostics/ScopedProfileBlock.h"
#include "framework/FrameworkInstance.h"

#include <gtest/gtest.h>

namespace
{
ProfilerNode* Node(ProfilerNodeTree* parent, const char* name)
{
    return dynamic_cast<ProfilerNode*>(parent->GetChild(name));
}
} // namespace

TEST(Profiler, NestedBlocksBuildATreeAndReturnToTheThreadRoot)
{
    Profiler profiler;
    profiler.BeginBlock("A");
    profiler.BeginBlock("B");
    profiler.EndBlock();
    profiler.EndBlock();

    ProfilerNodeTree* threadRoot = profiler.ThreadRoot();
    ASSERT_NE(threadRoot, nullptr);
    EXPECT_EQ(threadRoot->Name().rfind("Thread", 0), 0u);
    EXPECT_EQ(profiler.GetRoot()->children.size(), 1u);
    ProfilerNode* a = Node(threadRoot, "A");
    ASSERT_NE(a, nullptr);
    ProfilerNode* b = Node(a, "B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->parent, a);
    EXPECT_EQ(profiler.CurrentBlock(), threadRoot);
    EXPECT_EQ(a->callsTotal, 1u);
    EXPECT_EQ(b->callsTotal, 1u);
}

TEST(Profiler, ReenteringTheCurrentBlockCountsRecursionNotChildren)
{
    Profiler profiler;
    profiler.BeginBlock("A");
    profiler.BeginBlock("A");
    ProfilerNode* a = Node(profiler.ThreadRoot(), "A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->recursion, 1);
    EXPECT_TRUE(a->children.empty());
    const s64 start = a->startTicks;

    profiler.EndBlock();
    EXPECT_EQ(profiler.CurrentBlock(), a);
    profiler.EndBlock();
    EXPECT_EQ(profiler.CurrentBlock(), profiler.ThreadRoot());
    EXPECT_EQ(a->callsTotal, 2u);
    EXPECT_EQ(a->startTicks, start);
    EXPECT_EQ(a->recursion, 0);
}

TEST(Profiler, ReopenedBlockReusesItsNode)
{
    Profiler profiler;
    for (int i = 0; i < 2; ++i)
    {
        profiler.BeginBlock("A");
        profiler.EndBlock();
    }
    EXPECT_EQ(profiler.ThreadRoot()->children.size(), 1u);
    EXPECT_EQ(Node(profiler.ThreadRoot(), "A")->callsTotal, 2u);
}

TEST(Profiler, EndWithoutOpenBlockIsIgnored)
{
    Profiler profiler;
    profiler.EndBlock();
    EXPECT_EQ(profiler.CurrentBlock(), nullptr);
    profiler.BeginBlock("A");
    profiler.EndBlock();
    profiler.EndBlock();
    EXPECT_EQ(profiler.CurrentBlock(), profiler.ThreadRoot());
}

TEST(Profiler, CloseFrameRollsCurrentFrameIntoLastFrame)
{
    Profiler profiler;
    for (int i = 0; i < 3; ++i)
    {
        profiler.BeginBlock("A");
        profiler.EndBlock();
    }
    ProfilerNode* a = Node(profiler.ThreadRoot(), "A");
    const double frameTime = a->timeCurrentFrame;
    const double frameMax = a->maxCurrentFrame;
    profiler.GetRoot()->CloseFrame();
    EXPECT_EQ(a->callsLastFrame, 3u);
    EXPECT_EQ(a->callsCurrentFrame, 0u);
    EXPECT_EQ(a->callsTotal, 3u);
    EXPECT_EQ(a->callsWindow, 3u);
    EXPECT_DOUBLE_EQ(a->timeLastFrame, frameTime);
    EXPECT_DOUBLE_EQ(a->maxLastFrame, frameMax);
    EXPECT_EQ(a->timeCurrentFrame, 0.0);
    EXPECT_EQ(a->minCurrentFrame, 0.0);
}

TEST(ProfilerNode, MinimumRules)
{
    ProfilerNode node("A");
    // The first call of a frame sets the unset minimum even though it is the longest.
    node.RecordCall(0.5);
    EXPECT_DOUBLE_EQ(node.minCurrentFrame, 0.5);
    node.RecordCall(0.25);
    EXPECT_DOUBLE_EQ(node.minCurrentFrame, 0.25);
    node.RecordCall(0.75);
    EXPECT_DOUBLE_EQ(node.minCurrentFrame, 0.25);
    EXPECT_DOUBLE_EQ(node.maxCurrentFrame, 0.75);
    // Nobody resets the window minimum, so it stays at its initial 0.
    EXPECT_EQ(node.minWindow, 0.0);
    EXPECT_DOUBLE_EQ(node.maxWindow, 0.75);
    EXPECT_DOUBLE_EQ(node.timeTotal, 1.5);
    EXPECT_EQ(node.callsWindow, 3u);
}

TEST(ProfilerNode, BackwardsClockGivesZeroDuration)
{
    ProfilerNode node("A");
    node.startTicks = 2000;
    node.endTicks = 1000;
    EXPECT_EQ(node.ElapsedSeconds(), 0.0);
    EXPECT_EQ(node.elapsedTicks, -1000);
}

TEST(ScopedProfileBlock, DoesNothingWithoutFramework)
{
    ASSERT_EQ(FrameworkInstance(), nullptr);
    ScopedProfileBlock block("AssetAPI_RequestAsset");
}
