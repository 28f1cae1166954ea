#pragma once

#include <string>

class Profiler;

// A named profiling block on the framework's profiler that lasts as long as the object.
// Does nothing without a framework or profiler.
class ScopedProfileBlock
{
public:
    explicit ScopedProfileBlock(const std::string& name);
    ~ScopedProfileBlock();

    ScopedProfileBlock(const ScopedProfileBlock&) = delete;
    ScopedProfileBlock& operator=(const ScopedProfileBlock&) = delete;

private:
    std::string name;
    bool ended;
    Profiler* profiler;
};
