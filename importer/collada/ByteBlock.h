#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Sixteen bytes of text tested all at once, for the scans that step over the bulk number text
// of large models (GCC's and Clang's vector types: SSE2 or NEON, whichever the machine has).
class ByteBlock
{
public:
    static constexpr size_t Size = 16;

    // Which bytes of a block passed a test: a bit for each, byte 0 the lowest.
    class Mask
    {
    public:
        explicit Mask(unsigned bits) : bits(bits & 0xFFFF) {}
        bool All() const { return bits == 0xFFFF; }
        bool Any() const { return bits != 0; }
        // The first and the last byte that passed; only when Any().
        size_t First() const { return static_cast<size_t>(__builtin_ctz(bits)); }
        size_t Last() const { return 31 - static_cast<size_t>(__builtin_clz(bits)); }
        Mask operator|(Mask other) const { return Mask(bits | other.bits); }
        Mask operator~() const { return Mask(~bits); }

    private:
        unsigned bits;
    };

    // The Size bytes from bytes on (any alignment).
    explicit ByteBlock(const char* bytes) { std::memcpy(&lanes, bytes, Size); }

    // The bytes equal to one of chars (a literal's bytes, without its terminator).
    template <size_t N>
    Mask AnyOf(const char (&chars)[N]) const
    {
        return MaskOf(Matches(chars));
    }
    // The bytes that are ASCII digits or equal to one of chars.
    template <size_t N>
    Mask DigitsOr(const char (&chars)[N]) const
    {
        return MaskOf(static_cast<Truths>(static_cast<Lanes>(lanes - '0') <= 9) | Matches(chars));
    }

    // Where the run of digits and bytes of chars from at on ends (at most end): sixteen bytes
    // at a time, the last few one by one.
    template <size_t N>
    static size_t DigitsOrRunEnd(const char* text, size_t at, size_t end, const char (&chars)[N])
    {
        for (; end - at >= Size; at += Size)
        {
            const Mask run = ByteBlock(text + at).DigitsOr(chars);
            if (!run.All())
                return at + (~run).First();
        }
        while (at < end && ((text[at] >= '0' && text[at] <= '9') || std::memchr(chars, text[at], N - 1)))
            ++at;
        return at;
    }

private:
    typedef unsigned char Lanes __attribute__((vector_size(Size)));
    typedef signed char Truths __attribute__((vector_size(Size)));

    // All ones in the lanes equal to one of chars; the comparisons combine before they
    // become a mask, which costs more than each of them.
    template <size_t N>
    Truths Matches(const char (&chars)[N]) const
    {
        Truths found = {};
        for (size_t i = 0; i + 1 < N; ++i)
            found |= static_cast<Truths>(lanes == static_cast<unsigned char>(chars[i]));
        return found;
    }
    // One bit per lane of a comparison's result: one instruction on SSE2, a multiply per half
    // elsewhere.
    static Mask MaskOf(Truths truths)
    {
#ifdef __SSE2__
        return Mask(static_cast<unsigned>(_mm_movemask_epi8(reinterpret_cast<__m128i>(truths))));
#else
        uint64_t halves[2];
        std::memcpy(halves, &truths, Size);
        return Mask(Gather(halves[0]) | Gather(halves[1]) << 8);
#endif
    }
#ifndef __SSE2__
    // The top bit of each byte of a word, packed into its low 8 bits.
    static unsigned Gather(uint64_t word)
    {
        return static_cast<unsigned>(((word & 0x8080808080808080ull) * 0x0002040810204081ull) >> 56);
    }
#endif

    Lanes lanes;
};
