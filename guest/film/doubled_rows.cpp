// Doubled-row output: every converted row written twice, one destination
// pitch apart, either by converting the rows again (repeat method) or by
// converting once into the scratch row pair and copying (copy method). The
// faster one is found by timing both alternately and voting.
#include "guest/film/conversion_state.h"
#include "guest/film/film_heap.h"
#include "guest/film/film_layout.h"
#include "runtime/vavodo.h"

using namespace film;
using namespace film::conv_rows;

namespace {

void set_slots(uint32_t even_slot, uint32_t odd_slot, uint32_t even, uint32_t odd) {
    wr32(even_slot, even);
    wr32(odd_slot, odd);
}

// Converts the units a second time one pitch further on; the destination
// pointers end past one row's output, the sources where the second call left them.
void repeat_rows(uint32_t inner_slot, uint32_t start) {
    const uint32_t units = vavodo_arg(0);
    const uint32_t d0 = rd32(kDestRow0), d1 = rd32(kDestRow1);
    uint32_t sources[kSourceCount];
    for (uint32_t k = 0; k < kSourceCount; k++) sources[k] = rd32(kSources + 4 * k);
    vavodo_icall_args(rd32(inner_slot), start + 1, {units});
    const uint32_t advance = rd32(kDestRow1) - d1;
    const uint32_t pitch = rd32(kDestPitch);
    wr32(kDestRow0, d0 + pitch);
    wr32(kDestRow1, d1 + pitch);
    for (uint32_t k = 0; k < kSourceCount; k++) wr32(kSources + 4 * k, sources[k]);
    vavodo_icall_args(rd32(inner_slot), start + 2, {units});
    wr32(kDestRow0, d0 + advance);
    wr32(kDestRow1, d1 + advance);
}

void copy_bytes(uint32_t from, uint32_t to, uint32_t n) {
    uint32_t k = 0;
    for (; k + 4 <= n; k += 4) wr32(to + k, rd32(from + k));
    for (; k < n; k++) wr8(to + k, rd8(from + k));
}

void copy_rows(uint32_t inner_slot, uint32_t start) {
    const uint32_t scratch = rd32(kFilmRowScratch), half = rd32(kFilmRowScratchHalf);
    if (scratch == 0) {
        // Without the scratch pair the rows would go to low memory.
        VAVODO_LOG_ONCE("[FILM] no row scratch: rows converted twice\n");
        repeat_rows(inner_slot, start);
        return;
    }
    const uint32_t units = vavodo_arg(0);
    const uint32_t d0 = rd32(kDestRow0), d1 = rd32(kDestRow1);
    wr32(kDestRow0, scratch);
    wr32(kDestRow1, half);
    vavodo_icall_args(rd32(inner_slot), start + 3, {units});
    const uint32_t v = rd32(kDestRow0) - scratch;
    const uint32_t pitch = rd32(kDestPitch);
    copy_bytes(scratch, d0, v);
    copy_bytes(scratch, d0 + pitch, v);
    copy_bytes(half, d1, v);
    copy_bytes(half, d1 + pitch, v);
    wr32(kDestRow0, d0 + v);
    wr32(kDestRow1, d1 + v);
}

void timed(uint32_t candidate_slot, uint32_t start) {
    const uint32_t units = vavodo_arg(0);
    const uint32_t before = static_cast<uint32_t>(vavodo_rdtsc());
    vavodo_icall_args(rd32(candidate_slot), start + 1, {units});
    g_edx = static_cast<uint32_t>(vavodo_rdtsc()) - before;
    vavodo_call(sub_00141400, start + 2);
}

}  // namespace

// Repeat method, even and odd: (units); pops 4.
void sub_001410E0() {
    repeat_rows(blit::kInnerEven, 0x001410E0);
    vavodo_ret(4);
}
void sub_001411B0() {
    repeat_rows(blit::kInnerOdd, 0x001411B0);
    vavodo_ret(4);
}

// Copy method, even and odd: (units); pops 4. The repeat method's steps
// stand in when there is no scratch pair.
void sub_00141280() {
    copy_rows(blit::kInnerEven, 0x00141280);
    vavodo_ret(4);
}
void sub_00141340() {
    copy_rows(blit::kInnerOdd, 0x00141340);
    vavodo_ret(4);
}

// Timed wrappers: the candidate method timed by the counter's low words, then the vote.
void sub_001414E0() {
    timed(blit::kCandidateEven, 0x001414E0);
    vavodo_ret(4);
}
void sub_00141530() {
    timed(blit::kCandidateOdd, 0x00141530);
    vavodo_ret(4);
}

// Vote: edx = elapsed time of the candidate just timed, on the word at 0x8D8F7C.
namespace {

void vote(uint32_t at, uint32_t elapsed) {
    using namespace doubling;
    const uint32_t word = rd32(at);
    if (word & kCopyOrRepeatNext) {
        wr32(at, (word & 0xFD) | (elapsed << kTimeShift));
        set_slots(blit::kCandidateEven, blit::kCandidateOdd, kCopyEven, kCopyOdd);
        return;
    }
    const uint32_t c = (word >> kCounterShift) & kCounterMask, reference = word >> kTimeShift;
    if (elapsed < reference) {
        if (c == 0) {
            wr32(at, kDecided | kCopyOrRepeatNext);
            wr32(blit::kMeasuring, 0);
            set_slots(blit::kMainEven, blit::kMainOdd, kCopyEven, kCopyOdd);
            return;
        }
        wr32(at, 4 * c - 2);
    } else {
        if (c == kCounterMask) {
            wr32(at, kDecided);
            wr32(blit::kMeasuring, 0);
            set_slots(blit::kMainEven, blit::kMainOdd, kRepeatEven, kRepeatOdd);
            return;
        }
        wr32(at, (4 * c + 6) & 0xFF);
    }
    set_slots(blit::kCandidateEven, blit::kCandidateOdd, kRepeatEven, kRepeatOdd);
}

}  // namespace

void sub_00141400() {
    vote(rd32(blit::kVotedWord), g_edx);
    vavodo_ret();
}

// Selector: ecx = the doubling word's address, (rows) left to the caller.
// eax = the word afterwards (FilmTscState without a usable counter), edx =
// the rows in the decided case, else 1.
void film::select_doubling(uint32_t at, uint32_t rows) {
    using namespace doubling;
    g_edx = 1;
    const uint32_t tsc = rd32(kFilmTscState);
    if (tsc != 1) {
        set_slots(blit::kMainEven, blit::kMainOdd, kCopyEven, kCopyOdd);
        g_eax = tsc;
        return;
    }
    uint32_t word = rd32(at);
    if ((word & kDecided) == 0 || word > kRemeasureAbove) {
        set_slots(blit::kMainEven, blit::kMainOdd, kTimedEven, kTimedOdd);
        wr32(blit::kVotedWord, at);
        word = kFresh;
        wr32(at, word);
        set_slots(blit::kCandidateEven, blit::kCandidateOdd, kRepeatEven, kRepeatOdd);
        wr32(blit::kMeasuring, 1);
        g_eax = word;
        return;
    }
    word += 4 * rows;
    wr32(at, word);
    if (word & kCopyOrRepeatNext)
        set_slots(blit::kMainEven, blit::kMainOdd, kCopyEven, kCopyOdd);
    else
        set_slots(blit::kMainEven, blit::kMainOdd, kRepeatEven, kRepeatOdd);
    g_eax = word;
    g_edx = rows;
}

void sub_00141580() {
    select_doubling(g_ecx, vavodo_arg(0));
    vavodo_ret();
}

// Scratch row pair: eax = bytes of one converted row. Grows only.
void sub_00141060() {
    const uint32_t half = (g_eax + 31) & ~31u;
    const uint32_t esi = g_esi, edi = g_edi;
    if (rd32(kFilmRowScratchSize) < 2 * half) {
        heap_release(rd32(kFilmRowScratch), 0x00141061);
        const uint32_t block = heap_allocate(2 * half, 0x00141063);
        wr32(kFilmRowScratch, block);
        wr32(kFilmRowScratchSize, block ? 2 * half : 0);
    }
    wr32(kFilmRowScratchHalf, rd32(kFilmRowScratch) + half);
    g_esi = esi;
    g_edi = edi;
    vavodo_ret();
}
