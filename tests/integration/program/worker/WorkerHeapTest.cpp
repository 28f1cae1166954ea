#include "app/worker/WorkerHeap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

// The heap's room is faulted in while the conversion already uses it: whatever is written there
// meanwhile must stay as written.
TEST(WorkerHeapTest, BlocksWrittenWhileFaultingInKeepTheirValues)
{
    const size_t blockBytes = 1 << 20;
    std::vector<std::unique_ptr<unsigned char[]>> blocks;
    {
        const WorkerHeap heap(20 << 20); // a model of 20 MB: about 120 MB faulted in
        for (int i = 0; i < 128; ++i)
        {
            blocks.push_back(std::make_unique<unsigned char[]>(blockBytes));
            std::fill_n(blocks.back().get(), blockBytes, static_cast<unsigned char>(i + 1));
        }
    }
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        const unsigned char* block = blocks[i].get();
        ASSERT_TRUE(std::all_of(block, block + blockBytes, [&](unsigned char b) { return b == i + 1; })) << "block " << i;
    }
}
