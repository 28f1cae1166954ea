// Feeds arbitrary bytes to the importer as a COLLADA file in memory.
#include "fuzz/ImportFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzImport(data, size, "fuzz.dae");
}
