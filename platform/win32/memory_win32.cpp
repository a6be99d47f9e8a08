// Host virtual memory on Windows.
//
// A span is one reserved range of address space in which shared views and
// committed regions are placed at fixed addresses. Windows cannot map into
// part of an ordinary reservation, so every span keeps a map of what lies
// where: "pieces" (a view or a committed allocation) and "holes" (address
// space we hold as reserved, no-access). Two ways to keep the holes ours:
//
//  - placeholders (Windows 10 1803 and later): the span is reserved as a
//    placeholder; a placement splits the placeholder and replaces the piece's
//    part of it; unmapping turns the piece back into a placeholder. The
//    address space never leaves the process.
//  - plain reservations (older systems, and Wine, which has the functions but
//    rejects MEM_RESERVE_PLACEHOLDER): holes are MEM_RESERVE allocations of
//    at most one 64 MB chunk each. A placement releases only the chunks under
//    the target, reserves their leftovers again at once and then places the
//    piece, so that little address space is free at any moment: another
//    thread's allocation could otherwise land inside the window.
//
// Which one is used is decided once, by trying a placeholder reservation.
#include "platform/memory.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <vector>

#ifndef MEM_RESERVE_PLACEHOLDER
#define MEM_RESERVE_PLACEHOLDER 0x00040000
#endif
#ifndef MEM_REPLACE_PLACEHOLDER
#define MEM_REPLACE_PLACEHOLDER 0x00004000
#endif
#ifndef MEM_PRESERVE_PLACEHOLDER
#define MEM_PRESERVE_PLACEHOLDER 0x00000002
#endif
#ifndef MEM_COALESCE_PLACEHOLDERS
#define MEM_COALESCE_PLACEHOLDERS 0x00000001
#endif

struct plat_shm {
    HANDLE mapping;
    uint64_t size;
    // Views placed with plat_shm_map_fixed: zeroing the whole object swaps in a
    // fresh section behind them.
    struct view {
        uint64_t offset;
        uint8_t* addr;
        uint64_t size;
    };
    std::vector<view> views;
};

namespace {

// The placeholder functions come from kernelbase.dll at run time: older
// import libraries lack them, and older systems lack the functions.
typedef PVOID(WINAPI* virtual_alloc2_fn)(HANDLE, PVOID, SIZE_T, ULONG, ULONG, void*, ULONG);
typedef PVOID(WINAPI* map_view3_fn)(HANDLE, HANDLE, PVOID, ULONG64, SIZE_T, ULONG, ULONG, void*, ULONG);
typedef BOOL(WINAPI* unmap_view2_fn)(HANDLE, PVOID, ULONG);

struct placeholder_api {
    virtual_alloc2_fn virtual_alloc2 = nullptr;
    map_view3_fn map_view3 = nullptr;
    unmap_view2_fn unmap_view2 = nullptr;
    bool usable = false;
};

enum class piece_kind { view, commit };

struct piece {
    uintptr_t end;
    piece_kind kind;
};

struct span {
    uintptr_t base = 0;
    uintptr_t end = 0;
    bool placeholders = false;
    std::map<uintptr_t, uintptr_t> holes;  // start -> end
    std::map<uintptr_t, piece> pieces;     // start -> piece
};

thread_local unsigned long s_last_error;
std::mutex s_lock;
std::vector<span*> s_spans;

bool fail() {
    s_last_error = GetLastError();
    return false;
}

bool fail_with(DWORD code) {
    s_last_error = code;
    SetLastError(code);
    return false;
}

uintptr_t granularity() {
    static const uintptr_t g = [] {
        SYSTEM_INFO si;
        GetSystemInfo(&si);
        return static_cast<uintptr_t>(si.dwAllocationGranularity);
    }();
    return g;
}

const placeholder_api& placeholders() {
    static const placeholder_api api = [] {
        placeholder_api a;
        HMODULE k = GetModuleHandleA("kernelbase.dll");
        if (!k) return a;
        a.virtual_alloc2 = reinterpret_cast<virtual_alloc2_fn>(
            reinterpret_cast<void*>(GetProcAddress(k, "VirtualAlloc2")));
        a.map_view3 =
            reinterpret_cast<map_view3_fn>(reinterpret_cast<void*>(GetProcAddress(k, "MapViewOfFile3")));
        a.unmap_view2 =
            reinterpret_cast<unmap_view2_fn>(reinterpret_cast<void*>(GetProcAddress(k, "UnmapViewOfFile2")));
        if (!a.virtual_alloc2 || !a.map_view3 || !a.unmap_view2) return a;
        // Present is not enough: Wine exports the functions but refuses the flag.
        void* probe = a.virtual_alloc2(GetCurrentProcess(), nullptr, granularity(),
                                       MEM_RESERVE | MEM_RESERVE_PLACEHOLDER, PAGE_NOACCESS, nullptr, 0);
        if (probe) {
            VirtualFree(probe, 0, MEM_RELEASE);
            a.usable = true;
        }
        return a;
    }();
    return api;
}

span* find_span(uintptr_t lo, uintptr_t hi) {
    for (span* s : s_spans)
        if (lo >= s->base && hi <= s->end && lo < hi) return s;
    return nullptr;
}

constexpr uintptr_t kChunk = uintptr_t{64} << 20;

// Holes to reserve, planned in advance: between giving address space back
// and taking it again nothing may allocate from the heap, because a growing
// heap takes the first free range it finds, which would be ours.
struct hole_plan {
    std::vector<std::pair<uintptr_t, uintptr_t>> chunks;
    std::vector<char> ok;
};

void plan_holes(const span& s, uintptr_t lo, uintptr_t hi, hole_plan& plan) {
    while (lo < hi) {
        uintptr_t next = s.base + ((lo - s.base) / kChunk + 1) * kChunk;
        uintptr_t end = std::min(next, hi);
        plan.chunks.emplace_back(lo, end);
        lo = end;
    }
    plan.ok.assign(plan.chunks.size(), 0);
}

void reserve_planned(hole_plan& plan) {
    for (size_t i = 0; i < plan.chunks.size(); i++) {
        auto [lo, hi] = plan.chunks[i];
        plan.ok[i] = VirtualAlloc(reinterpret_cast<void*>(lo), hi - lo, MEM_RESERVE, PAGE_NOACCESS) != nullptr;
        if (!plan.ok[i]) s_last_error = GetLastError();  // lost to another allocation in the process
    }
}

bool record_planned(span& s, const hole_plan& plan) {
    bool all = true;
    for (size_t i = 0; i < plan.chunks.size(); i++) {
        if (plan.ok[i])
            s.holes[plan.chunks[i].first] = plan.chunks[i].second;
        else
            all = false;
    }
    return all;
}

// The holes that together cover [lo, hi) exactly, or false when part of the
// range is a piece or outside the span.
bool covering_holes(span& s, uintptr_t lo, uintptr_t hi, std::vector<std::pair<uintptr_t, uintptr_t>>& out) {
    auto it = s.holes.upper_bound(lo);
    if (it == s.holes.begin()) return false;
    --it;
    uintptr_t at = lo;
    while (at < hi) {
        if (it == s.holes.end() || it->first > at || it->second <= at) return false;
        out.push_back(*it);
        at = it->second;
        ++it;
    }
    return true;
}

// Makes [lo, hi) free of holes so that a piece can be placed there. `place`
// does the placing; on failure the holes are restored. Returns its result.
template <class Place>
bool place_piece(span& s, uintptr_t lo, uintptr_t hi, Place place) {
    std::vector<std::pair<uintptr_t, uintptr_t>> holes;
    if (!covering_holes(s, lo, hi, holes)) return fail_with(ERROR_INVALID_ADDRESS);
    uintptr_t first = holes.front().first, last = holes.back().second;

    if (s.placeholders) {
        if (holes.size() > 1 &&
            !VirtualFree(reinterpret_cast<void*>(first), last - first, MEM_RELEASE | MEM_COALESCE_PLACEHOLDERS))
            return fail();
        for (auto& h : holes) s.holes.erase(h.first);
        s.holes[first] = last;
        if ((lo != first || hi != last) &&
            !VirtualFree(reinterpret_cast<void*>(lo), hi - lo, MEM_RELEASE | MEM_PRESERVE_PLACEHOLDER))
            return fail();
        s.holes.erase(first);
        if (first < lo) s.holes[first] = lo;
        if (hi < last) s.holes[hi] = last;
        if (!place()) {
            // The piece's placeholder stays a hole of its own.
            DWORD e = GetLastError();
            s.holes[lo] = hi;
            return fail_with(e);
        }
        return true;
    }

    hole_plan left, right, back;
    plan_holes(s, first, lo, left);
    plan_holes(s, hi, last, right);
    plan_holes(s, lo, hi, back);
    for (auto& h : holes) VirtualFree(reinterpret_cast<void*>(h.first), 0, MEM_RELEASE);
    reserve_planned(left);
    reserve_planned(right);
    bool placed = place();
    DWORD e = GetLastError();
    if (!placed) reserve_planned(back);
    for (auto& h : holes) s.holes.erase(h.first);
    record_planned(s, left);
    record_planned(s, right);
    if (!placed) {
        record_planned(s, back);
        return fail_with(e);
    }
    return true;
}

// Turns a whole piece back into a hole.
void remove_piece(span& s, uintptr_t start) {
    auto it = s.pieces.find(start);
    if (it == s.pieces.end()) return;
    piece p = it->second;
    s.pieces.erase(it);
    void* at = reinterpret_cast<void*>(start);
    if (s.placeholders) {
        if (p.kind == piece_kind::view)
            placeholders().unmap_view2(GetCurrentProcess(), at, MEM_PRESERVE_PLACEHOLDER);
        else
            VirtualFree(at, 0, MEM_RELEASE | MEM_PRESERVE_PLACEHOLDER);
        s.holes[start] = p.end;
        return;
    }
    hole_plan plan;
    plan_holes(s, start, p.end, plan);
    if (p.kind == piece_kind::view)
        UnmapViewOfFile(at);
    else
        VirtualFree(at, 0, MEM_RELEASE);
    reserve_planned(plan);
    record_planned(s, plan);
}

}  // namespace

uint8_t* plat_span_reserve(uint64_t size) {
    if (size == 0) {
        fail_with(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    uintptr_t g = granularity();
    size = (size + g - 1) & ~static_cast<uint64_t>(g - 1);
    const placeholder_api& api = placeholders();
    span* s = new span;
    s->placeholders = api.usable;
    if (api.usable) {
        void* p = api.virtual_alloc2(GetCurrentProcess(), nullptr, size, MEM_RESERVE | MEM_RESERVE_PLACEHOLDER,
                                     PAGE_NOACCESS, nullptr, 0);
        if (!p) {
            fail();
            delete s;
            return nullptr;
        }
        s->base = reinterpret_cast<uintptr_t>(p);
        s->end = s->base + size;
        s->holes[s->base] = s->end;
    } else {
        // Find a free range, give it back and take it again chunk by chunk;
        // start over elsewhere if another thread got in between.
        for (int attempt = 0; attempt < 8 && !s->base; attempt++) {
            void* p = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
            if (!p) break;
            s->base = reinterpret_cast<uintptr_t>(p);
            s->end = s->base + size;
            hole_plan plan;
            plan_holes(*s, s->base, s->end, plan);
            VirtualFree(p, 0, MEM_RELEASE);
            reserve_planned(plan);
            if (record_planned(*s, plan)) break;
            for (auto& h : s->holes) VirtualFree(reinterpret_cast<void*>(h.first), 0, MEM_RELEASE);
            s->holes.clear();
            s->base = 0;
        }
        if (!s->base) {
            fail();
            delete s;
            return nullptr;
        }
    }
    std::lock_guard<std::mutex> lock(s_lock);
    s_spans.push_back(s);
    return reinterpret_cast<uint8_t*>(s->base);
}

void plat_span_release(uint8_t* base, uint64_t) {
    if (!base) return;
    std::lock_guard<std::mutex> lock(s_lock);
    auto it = std::find_if(s_spans.begin(), s_spans.end(),
                           [&](span* s) { return s->base == reinterpret_cast<uintptr_t>(base); });
    if (it == s_spans.end()) return;
    span* s = *it;
    s_spans.erase(it);
    for (auto& p : s->pieces) {
        void* at = reinterpret_cast<void*>(p.first);
        if (p.second.kind == piece_kind::view)
            UnmapViewOfFile(at);
        else
            VirtualFree(at, 0, MEM_RELEASE);
    }
    for (auto& h : s->holes) VirtualFree(reinterpret_cast<void*>(h.first), 0, MEM_RELEASE);
    delete s;
}

plat_shm* plat_shm_create(uint64_t size) {
    HANDLE h = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, static_cast<DWORD>(size >> 32),
                                  static_cast<DWORD>(size), nullptr);
    if (!h) {
        fail();
        return nullptr;
    }
    return new plat_shm{h, size, {}};
}

void plat_shm_close(plat_shm* shm) {
    if (!shm) return;
    CloseHandle(shm->mapping);
    delete shm;
}

// A view still in place where plat_shm_map_fixed put it.
static bool view_in_place(const plat_shm::view& v) {
    uintptr_t lo = reinterpret_cast<uintptr_t>(v.addr);
    std::lock_guard<std::mutex> lock(s_lock);
    span* s = find_span(lo, lo + v.size);
    if (!s) return false;
    auto it = s->pieces.find(lo);
    return it != s->pieces.end() && it->second.kind == piece_kind::view;
}

bool plat_shm_zero(plat_shm* shm, uint64_t offset, uint64_t size) {
    if (!shm || offset > shm->size || size > shm->size - offset) return fail_with(ERROR_INVALID_PARAMETER);
    if (size == 0) return true;
    if (offset == 0 && size == shm->size) {
        // The whole object: a fresh section (zero, and costing nothing until
        // touched) mapped in place of every view, instead of writing every page.
        HANDLE fresh = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                          static_cast<DWORD>(shm->size >> 32), static_cast<DWORD>(shm->size), nullptr);
        if (!fresh) return fail();
        std::vector<plat_shm::view> views;
        for (const plat_shm::view& v : shm->views)
            if (view_in_place(v)) views.push_back(v);
        for (const plat_shm::view& v : views) plat_unmap_fixed(v.addr, v.size);
        CloseHandle(shm->mapping);
        shm->mapping = fresh;
        shm->views.clear();
        bool ok = true;
        for (const plat_shm::view& v : views) ok = plat_shm_map_fixed(shm, v.offset, v.addr, v.size) && ok;
        return ok;
    }
    // Part of it: write zeros through a view of our own (views start on the
    // allocation granularity).
    uint64_t g = granularity();
    uint64_t start = offset & ~(g - 1);
    SIZE_T length = static_cast<SIZE_T>(offset + size - start);
    void* view = MapViewOfFile(shm->mapping, FILE_MAP_WRITE, static_cast<DWORD>(start >> 32),
                               static_cast<DWORD>(start), length);
    if (!view) return fail();
    memset(static_cast<uint8_t*>(view) + (offset - start), 0, static_cast<size_t>(size));
    UnmapViewOfFile(view);
    return true;
}

bool plat_shm_map_fixed(plat_shm* shm, uint64_t offset, uint8_t* addr, uint64_t size) {
    if (!shm || size == 0 || offset + size > shm->size) return fail_with(ERROR_INVALID_PARAMETER);
    uintptr_t lo = reinterpret_cast<uintptr_t>(addr), hi = lo + size, g = granularity();
    // Views start on the allocation granularity (64 KB), in the file and in memory.
    if ((lo | offset) & (g - 1)) return fail_with(ERROR_MAPPED_ALIGNMENT);
    hi = (hi + g - 1) & ~(g - 1);
    std::lock_guard<std::mutex> lock(s_lock);
    span* s = find_span(lo, hi);
    if (!s) return fail_with(ERROR_INVALID_ADDRESS);
    bool ph = s->placeholders;
    bool ok = place_piece(*s, lo, hi, [&] {
        void* v;
        if (ph)
            v = placeholders().map_view3(shm->mapping, GetCurrentProcess(), addr, offset, size,
                                         MEM_REPLACE_PLACEHOLDER, PAGE_READWRITE, nullptr, 0);
        else
            v = MapViewOfFileEx(shm->mapping, FILE_MAP_WRITE, static_cast<DWORD>(offset >> 32),
                                static_cast<DWORD>(offset), size, addr);
        return v == addr;
    });
    if (ok) {
        s->pieces[lo] = piece{hi, piece_kind::view};
        shm->views.push_back({offset, addr, size});
    }
    return ok;
}

bool plat_commit_fixed(uint8_t* addr, uint64_t size) {
    if (size == 0) return fail_with(ERROR_INVALID_PARAMETER);
    uintptr_t lo = reinterpret_cast<uintptr_t>(addr), hi = lo + size, g = granularity();
    std::lock_guard<std::mutex> lock(s_lock);
    span* s = find_span(lo, hi);
    if (!s) return fail_with(ERROR_INVALID_ADDRESS);

    // Inside a committed region placed earlier (a range unmapped from it
    // again, or its rounded-out edges): commit in place.
    auto it = s->pieces.upper_bound(lo);
    if (it != s->pieces.begin()) {
        --it;
        if (it->second.kind == piece_kind::commit && hi <= it->second.end) {
            if (!VirtualAlloc(addr, size, MEM_COMMIT, PAGE_READWRITE)) return fail();
            // Recommitting leaves old contents; a commit always starts zeroed.
            memset(addr, 0, size);
            return true;
        }
    }

    // A region of its own, reserved out to the allocation granularity with
    // only the asked-for part committed; the edges stay reserved, no access.
    uintptr_t rlo = lo & ~(g - 1), rhi = (hi + g - 1) & ~(g - 1);
    bool ph = s->placeholders;
    bool ok = place_piece(*s, rlo, rhi, [&] {
        void* at = reinterpret_cast<void*>(rlo);
        void* r;
        if (ph)
            r = placeholders().virtual_alloc2(GetCurrentProcess(), at, rhi - rlo,
                                              MEM_RESERVE | MEM_REPLACE_PLACEHOLDER, PAGE_NOACCESS, nullptr, 0);
        else
            r = VirtualAlloc(at, rhi - rlo, MEM_RESERVE, PAGE_NOACCESS);
        if (r != at) return false;
        if (VirtualAlloc(addr, size, MEM_COMMIT, PAGE_READWRITE)) return true;
        DWORD e = GetLastError();
        VirtualFree(at, 0, ph ? MEM_RELEASE | MEM_PRESERVE_PLACEHOLDER : MEM_RELEASE);
        SetLastError(e);
        return false;
    });
    if (ok) s->pieces[rlo] = piece{rhi, piece_kind::commit};
    return ok;
}

void plat_unmap_fixed(uint8_t* addr, uint64_t size) {
    uintptr_t lo = reinterpret_cast<uintptr_t>(addr), hi = lo + size;
    std::lock_guard<std::mutex> lock(s_lock);
    span* s = find_span(lo, hi);
    if (!s) return;
    std::vector<uintptr_t> whole;
    for (auto& p : s->pieces) {
        uintptr_t plo = p.first, phi = p.second.end;
        if (phi <= lo || plo >= hi) continue;
        if (plo >= lo && phi <= hi) {
            whole.push_back(plo);
            continue;
        }
        // Part of a piece: a committed region gives the pages back and keeps
        // them reserved; a view cannot be split, so its part loses all access.
        uintptr_t a = std::max(plo, lo), b = std::min(phi, hi);
        if (p.second.kind == piece_kind::commit) {
            VirtualFree(reinterpret_cast<void*>(a), b - a, MEM_DECOMMIT);
        } else {
            DWORD old;
            VirtualProtect(reinterpret_cast<void*>(a), b - a, PAGE_NOACCESS, &old);
        }
    }
    for (uintptr_t start : whole) remove_piece(*s, start);
}

bool plat_protect(uint8_t* addr, uint64_t size, plat_prot prot) {
    DWORD flags = prot == PLAT_PROT_RW ? PAGE_READWRITE : prot == PLAT_PROT_READ ? PAGE_READONLY : PAGE_NOACCESS;
    uintptr_t lo = reinterpret_cast<uintptr_t>(addr), hi = lo + size;
    std::unique_lock<std::mutex> lock(s_lock);
    span* s = find_span(lo, hi);
    if (!s) {
        // Memory outside every span (plat_alloc_lazy blocks and the like).
        lock.unlock();
        DWORD old;
        if (!VirtualProtect(addr, size, flags, &old)) return fail();
        return true;
    }
    // A protection change may not cross from one view or allocation to the next.
    uintptr_t at = lo;
    auto it = s->pieces.upper_bound(lo);
    if (it != s->pieces.begin()) --it;
    for (; it != s->pieces.end() && it->first < hi; ++it) {
        uintptr_t a = std::max(it->first, lo), b = std::min(it->second.end, hi);
        if (a >= b) continue;
        if (a > at && prot != PLAT_PROT_NONE) return fail_with(ERROR_INVALID_ADDRESS);  // a hole
        DWORD old;
        if (!VirtualProtect(reinterpret_cast<void*>(a), b - a, flags, &old)) return fail();
        at = b;
    }
    if (at < hi && prot != PLAT_PROT_NONE) return fail_with(ERROR_INVALID_ADDRESS);
    return true;
}

void* plat_alloc_lazy(uint64_t size) {
    // Committed pages are zero and get physical memory on first touch.
    void* p = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!p) fail();
    return p;
}

void plat_free_lazy(void* p, uint64_t) {
    if (p) VirtualFree(p, 0, MEM_RELEASE);
}

size_t plat_page_size() {
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    return si.dwPageSize;
}

unsigned long plat_last_error() {
    return s_last_error;
}
