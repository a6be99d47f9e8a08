#pragma once
// Where Wine's loader may start its heap (the preload of
// platform/posix/wine_start_heap.cpp decides with it).
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Wine maps the shared user data page block here as it starts.
inline constexpr uint64_t kWineSharedData = 0x7FFE0000, kWineSharedDataEnd = 0x7FFF0000;
// How far a heap may have grown by then: a hundred times what the start
// failures' rate shows (one in 9,000 starts of a heap placed anywhere in a
// gigabyte: some 120 KB).
inline constexpr uint64_t kWineHeapReach = 16ull << 20;

// True when a heap starting at `start` could cover the shared data before
// Wine maps it.
inline bool wine_heap_may_cover_shared_data(uint64_t start) {
    return start < kWineSharedDataEnd && start + kWineHeapReach > kWineSharedData;
}

// The heap's start ("start_brk", field 47) in the text of a Linux process's
// stat file; 0 when the text has no such field. Fields count from after the
// process's name, which may hold spaces and parentheses.
inline uint64_t wine_stat_heap_start(const char* stat) {
    const char* p = std::strrchr(stat, ')');
    if (!p) return 0;
    p++;
    for (int field = 3; field <= 47; field++) {
        while (*p == ' ') p++;
        if (!*p || *p == '\n') return 0;
        if (field == 47) return std::strtoull(p, nullptr, 10);
        while (*p && *p != ' ') p++;
    }
    return 0;
}
