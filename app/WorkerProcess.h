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

private:
    // Caps the address space at bytes, and makes a failed allocation end the process with
    // the memory status, wherever it happens (an uncaught std::bad_alloc too).
    static void LimitMemory(long long bytes);
    // The hidden test option: a crash, an allocation past the limit (in this thread, or uncaught in
    // another), or a hang, once the files are staged.
    static void RunTestFault(const CommandLineOptions& options);
};
