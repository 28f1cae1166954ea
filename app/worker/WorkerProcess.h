#pragma once

struct CommandLineOptions;

// The program as a worker process: converts its one model (or the scene) into its stage
// folder under its memory limit and leaves the record of outcomes there. Whatever goes wrong
// ends this process only; the program that started it reports it.
class WorkerProcess
{
public:
    // Runs the worker; its exit status (0 all written, 1 one failed, or the protocol's
    // memory status when an allocation failed under the limit).
    static int Run(const CommandLineOptions& options);
    // False in a build with AddressSanitizer, which handles crashes and the address space itself.
    static bool LimitsMemory();
    // Caps the address space at bytes, and makes a failed allocation end the process with
    // the memory status, wherever it happens (an uncaught std::bad_alloc too).
    static void LimitMemory(long long bytes);
    // For a worker that velquor-avatar started: once that program ends, however it ends
    // (killed outright too), the worker and what it started end, at once.
    static void EndWithParent();
};
