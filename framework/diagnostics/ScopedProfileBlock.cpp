/*
 * Opens a block on construction and closes it on destruction, so early returns end it too. Objects
 * must nest, because EndBlock ends whichever block is current.
 */
#include "framework/diagnostics/ScopedProfileBlock.h"

#include "framework/FrameworkInstance.h"
#include "framework/diagnostics/Profiler.h"
#include "platform/host/Framework.h"

ScopedProfileBlock::ScopedProfileBlock(const std::string& blockName) :
    name(blockName),
    ended(false),
    profiler(FrameworkInstance() ? FrameworkInstance()->GetProfiler() : nullptr)
{
    if (profiler)
        profiler->BeginBlock(name);
}

ScopedProfileBlock::~ScopedProfileBlock()
{
    if (profiler && !ended)
        profiler->EndBlock();
    ended = true;
}
