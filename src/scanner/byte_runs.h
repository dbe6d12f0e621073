// Runs of bytes of one set, skipped many at a time.
//
// The automaton's busiest states loop on themselves over a wide set of bytes
// (the letters of an identifier, the inside of a comment or a literal), and a
// run of blanks is many matches of one byte each. The generated scanner code
// skips such a run in one go: with SSE2 (the x86-64 baseline, so there is
// nothing to detect at run time) it tests 16 bytes at a time, elsewhere one
// byte at a time. A 16-byte test may read up to 15 bytes beyond `stop`, so a
// buffer that is run over keeps that many readable bytes past its end (the
// input block does: input_slack).
#pragma once

#include <bit>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace byte_runs {

// Bytes a buffer must keep readable past the end of what is run over.
constexpr std::size_t overread = 15;

#if defined(__SSE2__)

using lanes = __m128i;
constexpr int lane_count = 16;

inline lanes load(const unsigned char *at) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at)); }

// All ones in the lanes that hold `value`.
inline lanes equal(lanes bytes, unsigned char value) {
    return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(value)));
}

// All ones in the lanes that hold a byte from low to high: byte - low, taken
// down by high - low with saturation, is 0 just there.
inline lanes within(lanes bytes, unsigned char low, unsigned char high) {
    lanes offset = _mm_sub_epi8(bytes, _mm_set1_epi8(static_cast<char>(low)));
    lanes beyond = _mm_subs_epu8(offset, _mm_set1_epi8(static_cast<char>(high - low)));
    return _mm_cmpeq_epi8(beyond, _mm_setzero_si128());
}

inline lanes either(lanes a, lanes b) { return _mm_or_si128(a, b); }

// The first byte from `at` for which ends_run (a test of 16 lanes at once)
// holds, or `stop` when there is none before it.
template <typename EndsRun>
inline const unsigned char *skip_until(const unsigned char *at, const unsigned char *stop, EndsRun ends_run) {
    while (at < stop) {
        unsigned ends = static_cast<unsigned>(_mm_movemask_epi8(ends_run(load(at))));
        if (ends != 0) {
            at += std::countr_zero(ends);
            return at < stop ? at : stop;
        }
        at += lane_count;
    }
    return stop;
}

// The first byte from `at` that is not in the set (a test of 16 lanes at
// once), or `stop` when there is none before it.
template <typename InSet>
inline const unsigned char *skip_while(const unsigned char *at, const unsigned char *stop, InSet in_set) {
    while (at < stop) {
        unsigned outside = ~static_cast<unsigned>(_mm_movemask_epi8(in_set(load(at)))) & 0xffffu;
        if (outside != 0) {
            at += std::countr_zero(outside);
            return at < stop ? at : stop;
        }
        at += lane_count;
    }
    return stop;
}

#endif

}  // namespace byte_runs
