/*
 * Copies 64-byte blocks, using SSE2 stores that bypass the cache where available and memcpy
 * elsewhere. Such stores are weakly ordered, so the fence has to come before another thread is
 * told the data is ready.
 */
#include "platform/stream_copy.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>

void plat_stream_copy64(void* dst, const void* src, size_t blocks) {
    auto* d = static_cast<__m128i*>(dst);
    auto* s = static_cast<const __m128i*>(src);
    for (size_t i = 0; i < blocks; i++, d += 4, s += 4) {
        const __m128i a = _mm_loadu_si128(s), b = _mm_loadu_si128(s + 1), c = _mm_loadu_si128(s + 2),
                      e = _mm_loadu_si128(s + 3);
        // Needs a 16-byte aligned destination; the source may have any alignment.
        _mm_stream_si128(d, a);
        _mm_stream_si128(d + 1, b);
        _mm_stream_si128(d + 2, c);
        _mm_stream_si128(d + 3, e);
    }
}

void plat_stream_fence() {
    _mm_sfence();
}

#else

void plat_stream_copy64(void* dst, const void* src, size_t blocks) {
    memcpy(dst, src, blocks * 64);
}

void plat_stream_fence() {
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}

#endif
