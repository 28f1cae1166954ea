// Debian's Assimp 5.2.5 is built with its internal checks on (without NDEBUG, so defs.h defines
// ASSIMP_BUILD_DEBUG and ai_assert is live), and a failed check goes through
// Assimp::aiAssertViolation to defaultAiAssertHandler, which prints a line and calls std::abort
// (so since https://github.com/assimp/assimp/pull/3297, in 5.1): a COLLADA file whose
// <float_array count> is smaller than its data ends the whole host. This library defines the
// check's handler itself; loaded ahead of Assimp, its definition takes the place of Assimp's
// own (ELF symbol interposition), and it throws instead. Assimp's importers catch std::exception around
// every read, so the read then fails like any other broken file, with this text as the
// importer's error string.
#include <stdexcept>
#include <string>

namespace Assimp
{
void aiAssertViolation(const char* failedExpression, const char* file, int line)
{
    throw std::runtime_error(std::string("Assimp internal check failed: ") + (failedExpression ? failedExpression : "?") +
                             " (" + (file ? file : "?") + ":" + std::to_string(line) + ")");
}
} // namespace Assimp
