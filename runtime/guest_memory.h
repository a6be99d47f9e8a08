// Guest memory: guest address A (32 bits) is host address g_xbox_mem_offset + A.
//
// This is the one accessor set for translated code, bridges, overrides and
// tests. Guest data is often unaligned and aliased, so every access goes
// through memcpy (one mov after optimisation) rather than a pointer cast.
// The address is always widened from 32 bits, never wrapped: A + n near
// 0xFFFFFFFF lands in the no-access guard behind the window, not in host data.
#pragma once
#include <cstdint>
#include <cstring>

// Host address of guest address 0 (0 before the address space exists).
extern uintptr_t g_xbox_mem_offset;

inline uint8_t* vavodo_host(uint32_t a) {
    return reinterpret_cast<uint8_t*>(g_xbox_mem_offset + static_cast<uintptr_t>(a));
}

// Typed host pointer for host code that views a guest record in place. The
// record type must tolerate the guest's alignment (use packed or byte fields).
template <class T>
inline T* gptr(uint32_t a) {
    return reinterpret_cast<T*>(vavodo_host(a));
}

// Guest memory is a mapping the address sanitizer never poisons, bounded by
// the window's no-access guard: its check of a guest access cannot fire, and
// it costs a call per access (a routine is mostly accesses). Sanitized builds
// move guest words with one plain mov it does not see, as other builds do
// after optimisation; host memory keeps every check.
#if defined(__SANITIZE_ADDRESS__)
#define VAVODO_GUEST_PLAIN_MOVES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VAVODO_GUEST_PLAIN_MOVES 1
#endif
#endif

#if defined(VAVODO_GUEST_PLAIN_MOVES)
namespace guest_memory_detail {
// The bytes an access covers, alignment 1: the compiler may not assume a
// guest word aligned, and its alias rules treat them as any type's.
template <unsigned N>
struct span_of {
    unsigned char b[N];
};
template <unsigned N> struct word_of;
template <> struct word_of<1> { using type = uint8_t; };
template <> struct word_of<2> { using type = uint16_t; };
template <> struct word_of<4> { using type = uint32_t; };
template <> struct word_of<8> { using type = uint64_t; };
}  // namespace guest_memory_detail

template <class T>
inline T guest_load(const uint8_t* at) {
    using namespace guest_memory_detail;
    typename word_of<sizeof(T)>::type w;
    asm("mov %1, %0" : "=r"(w) : "m"(*reinterpret_cast<const span_of<sizeof(T)>*>(at)));
    T v;
    std::memcpy(&v, &w, sizeof v);
    return v;
}

template <class T>
inline void guest_store(uint8_t* at, T v) {
    using namespace guest_memory_detail;
    typename word_of<sizeof(T)>::type w;
    std::memcpy(&w, &v, sizeof w);
    asm volatile("mov %1, %0" : "=m"(*reinterpret_cast<span_of<sizeof(T)>*>(at)) : "r"(w));
}
#else
template <class T>
inline T guest_load(const uint8_t* at) {
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

template <class T>
inline void guest_store(uint8_t* at, T v) {
    std::memcpy(at, &v, sizeof v);
}
#endif

template <class T>
inline T vavodo_read(uint32_t a) {
    return guest_load<T>(vavodo_host(a));
}

template <class T>
inline void vavodo_write(uint32_t a, T v) {
    guest_store<T>(vavodo_host(a), v);
}

inline uint8_t rd8(uint32_t a) { return vavodo_read<uint8_t>(a); }
inline uint16_t rd16(uint32_t a) { return vavodo_read<uint16_t>(a); }
inline uint32_t rd32(uint32_t a) { return vavodo_read<uint32_t>(a); }
inline uint64_t rd64(uint32_t a) { return vavodo_read<uint64_t>(a); }
inline float rdf(uint32_t a) { return vavodo_read<float>(a); }
inline double rdd(uint32_t a) { return vavodo_read<double>(a); }

inline void wr8(uint32_t a, uint8_t v) { vavodo_write<uint8_t>(a, v); }
inline void wr16(uint32_t a, uint16_t v) { vavodo_write<uint16_t>(a, v); }
inline void wr32(uint32_t a, uint32_t v) { vavodo_write<uint32_t>(a, v); }
inline void wr64(uint32_t a, uint64_t v) { vavodo_write<uint64_t>(a, v); }
inline void wrf(uint32_t a, float v) { vavodo_write<float>(a, v); }
inline void wrd(uint32_t a, double v) { vavodo_write<double>(a, v); }

// memmove's result; memcpy where the two do not overlap (the address
// sanitizer's memmove copies one byte at a time).
inline void vavodo_move_bytes(void* dst, const void* src, size_t n) {
    const uintptr_t d = reinterpret_cast<uintptr_t>(dst), s = reinterpret_cast<uintptr_t>(src);
    if (d - s >= n && s - d >= n)
        std::memcpy(dst, src, n);
    else
        std::memmove(dst, src, n);
}

// Block forms for host code (no overlap rule beyond memmove's).
inline void vavodo_copy_in(uint32_t dst, const void* src, uint32_t n) { vavodo_move_bytes(vavodo_host(dst), src, n); }
inline void vavodo_copy_out(void* dst, uint32_t src, uint32_t n) { vavodo_move_bytes(dst, vavodo_host(src), n); }
inline void vavodo_fill(uint32_t dst, uint8_t value, uint32_t n) { std::memset(vavodo_host(dst), value, n); }

// `count` words stored at dst, dst + 4, ... (each address in 32 bits, as wr32
// of each would), last first, the memory base read once: a store through
// memcpy may alias the base, so a wr32 loop reloads it for every word.
inline void guest_store_words_down(uint32_t dst, const uint32_t* words, uint32_t count) {
    const uintptr_t base = g_xbox_mem_offset;
    for (uint32_t i = count; i-- > 0;)
        guest_store<uint32_t>(reinterpret_cast<uint8_t*>(base + static_cast<uintptr_t>(dst + 4 * i)), words[i]);
}

// Guest to guest, `words` 32-bit words, one after the other from the first as
// a forward `rep movsd` moves them: an overlapping copy to a higher address
// repeats the source's first words (unlike memmove). No register changes.
inline void guest_copy_words(uint32_t dst, uint32_t src, uint32_t words) {
    for (uint32_t i = 0; i < words; i++) wr32(dst + 4 * i, rd32(src + 4 * i));
}

// A word another guest thread reads or writes without the lock (a state flag
// a controlling thread sets before it waits for the worker's lock). On x86
// this is the same single mov; the relaxed atomic tells the compiler and the
// thread sanitizer that the race is the guest's own.
inline uint32_t atomic_load32(uint32_t a) { return __atomic_load_n(gptr<uint32_t>(a), __ATOMIC_RELAXED); }
inline void atomic_store32(uint32_t a, uint32_t v) { __atomic_store_n(gptr<uint32_t>(a), v, __ATOMIC_RELAXED); }

// Locked forms, for guest `lock` instructions and the interlocked services.
// x86 performs these on unaligned words too (as a split lock).
inline uint32_t atomic_xchg32(uint32_t a, uint32_t v) {
    return __atomic_exchange_n(gptr<uint32_t>(a), v, __ATOMIC_SEQ_CST);
}
// Returns the value seen before the operation; stores `desired` when it equalled `expected`.
inline uint32_t atomic_cmpxchg32(uint32_t a, uint32_t expected, uint32_t desired) {
    __atomic_compare_exchange_n(gptr<uint32_t>(a), &expected, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return expected;
}
inline uint64_t atomic_cmpxchg64(uint32_t a, uint64_t expected, uint64_t desired) {
    __atomic_compare_exchange_n(gptr<uint64_t>(a), &expected, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return expected;
}
// Returns the old value (lock xadd).
inline uint32_t atomic_add32(uint32_t a, uint32_t v) {
    return __atomic_fetch_add(gptr<uint32_t>(a), v, __ATOMIC_SEQ_CST);
}
inline uint32_t atomic_and32(uint32_t a, uint32_t v) {
    return __atomic_fetch_and(gptr<uint32_t>(a), v, __ATOMIC_SEQ_CST);
}
inline uint32_t atomic_or32(uint32_t a, uint32_t v) {
    return __atomic_fetch_or(gptr<uint32_t>(a), v, __ATOMIC_SEQ_CST);
}
inline uint32_t atomic_xor32(uint32_t a, uint32_t v) {
    return __atomic_fetch_xor(gptr<uint32_t>(a), v, __ATOMIC_SEQ_CST);
}
