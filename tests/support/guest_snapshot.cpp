/*
 * Copies two windows of guest memory and the guest registers when a GuestSnapshot is built, and
 * later compares the live state with that copy and returns the differences as text. The
 * constructor takes its two large buffers from a static pool and the destructor gives them back.
 * changes() sends both windows through diff_span, then reads the registers afresh and compares
 * them group by group. The guest window has to be mapped both when the snapshot is taken and when
 * changes() runs, since both read live memory.
 */
#include "support/guest_snapshot.h"

#include <cstring>
#include <sstream>

#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"

namespace vavodo_test {

namespace {

// The fixture's window: RAM from guest 0 (page 0 is left out: it may trap)
// and the contiguous window.
const uint32_t kRamFirst = 0x1000, kRamEnd = 64u << 20;
const uint32_t kContiguousFirst = 0x80000000u, kContiguousEnd = kContiguousFirst + (64u << 20);
// One budget for both windows together: changes() passes the same counter to each diff_span call.
const int kMostRuns = 8;

bool skipped(uint32_t a, std::initializer_list<GuestSpan> skip) {
    for (const GuestSpan& s : skip)
        if (a >= s.first && a < s.end) return true;
    return false;
}

// Appends the changed byte runs of [first, first + size) to `out`; counts them in `runs`.
void diff_span(uint32_t first, const std::vector<uint8_t>& before, std::initializer_list<GuestSpan> skip,
               std::ostringstream& out, int& runs) {
    const uint8_t* now = gptr<uint8_t>(first);
    const size_t n = before.size();
    const size_t kBlock = 4096;
    // Whole blocks are compared first, so the byte loop runs only in blocks that differ; that
    // keeps a pass over 64 MiB quick.
    for (size_t block = 0; block < n && runs < kMostRuns; block += kBlock) {
        const size_t len = n - block < kBlock ? n - block : kBlock;
        if (memcmp(now + block, before.data() + block, len) == 0) continue;
        for (size_t i = block; i < block + len && runs < kMostRuns;) {
            const uint32_t a = first + static_cast<uint32_t>(i);
            // A skipped byte also ends a run: if 0x2000..0x2007 changed and {0x2002, 0x2004} is
            // skipped, two runs come out, 0x2000..0x2002 and 0x2004..0x2008.
            if (now[i] == before[i] || skipped(a, skip)) {
                i++;
                continue;
            }
            size_t j = i;
            while (j < n && now[j] != before[j] && !skipped(first + static_cast<uint32_t>(j), skip)) j++;
            // The end is exclusive and the byte values are hexadecimal too: one byte at 0x1003
            // going from 0 to 42 gives "memory 0x1003..0x1004: 0->2a".
            out << std::hex << "memory 0x" << a << ".." << "0x" << first + static_cast<uint32_t>(j) << ":";
            for (size_t k = i; k < j && k < i + 8; k++)
                out << " " << unsigned(before[k]) << "->" << unsigned(now[k]);
            out << std::dec << "\n";
            runs++;
            i = j;
        }
    }
}

// Compares raw bytes, so whole arrays work as well as single words; T must have no padding.
template <typename T>
void diff_reg(const char* name, const T& before, const T& now, std::ostringstream& out) {
    if (memcmp(&before, &now, sizeof before) == 0) return;
    out << name << " changed\n";
}

// Copies kept for the next snapshot: a test program takes many.
std::vector<std::vector<uint8_t>>& pool() {
    static std::vector<std::vector<uint8_t>> s_pool;
    return s_pool;
}

std::vector<uint8_t> take(size_t bytes) {
    std::vector<uint8_t> v;
    if (!pool().empty()) {
        v = std::move(pool().back());
        pool().pop_back();
    }
    // A pooled buffer may come from the other window, whose size differs by a page, and still
    // holds old bytes; the constructor overwrites all of it.
    v.resize(bytes);
    return v;
}

}  // namespace

GuestSnapshot::GuestSnapshot()
    : regs_(read_regs()), ram_(take(kRamEnd - kRamFirst)), contiguous_(take(kContiguousEnd - kContiguousFirst)) {
    // memcpy: the sanitizer's memmove, which a range copy reaches, goes byte by byte.
    memcpy(ram_.data(), gptr<uint8_t>(kRamFirst), ram_.size());
    memcpy(contiguous_.data(), gptr<uint8_t>(kContiguousFirst), contiguous_.size());
}

GuestSnapshot::~GuestSnapshot() {
    pool().push_back(std::move(ram_));
    pool().push_back(std::move(contiguous_));
}

GuestSnapshot::Regs GuestSnapshot::read_regs() {
    Regs r{};
    const vavodo_gpr_snapshot g = vavodo_save_gprs();
    // The order must match gpr_names in changes(), with eax, ecx and edx first, because a
    // comparison without scratch starts at index 3.
    const uint32_t gpr[7] = {g.eax, g.ecx, g.edx, g.esp, g.ebx, g.esi, g.edi};
    memcpy(r.gpr, gpr, sizeof gpr);
    r.fs_base = g_fs_base;
    r.ebp = g_ebp;
    r.seh_ebp = g_seh_ebp;
    r.df = g_df;
    r.fp_top = g_fp_top;
    r.fp_cw = g_fp_control_word;
    r.fp_cc = g_fp_cc;
    r.fp_cmp = g_fp_cmp;
    r.eflags = s_eflags_image;
    memcpy(r.fp, g_fp_stack, sizeof r.fp);
    const vavodo_mm* mm[] = {&g_mm0, &g_mm1, &g_mm2, &g_mm3, &g_mm4, &g_mm5, &g_mm6, &g_mm7};
    const vavodo_xmm* xmm[] = {&g_xmm0, &g_xmm1, &g_xmm2, &g_xmm3, &g_xmm4, &g_xmm5, &g_xmm6, &g_xmm7};
    for (int i = 0; i < 8; i++) {
        r.mm[i] = mm[i]->u64;
        r.xmm[i][0] = xmm[i]->u64[0];
        r.xmm[i][1] = xmm[i]->u64[1];
    }
    return r;
}

std::string GuestSnapshot::changes(std::initializer_list<GuestSpan> skip, bool scratch) const {
    std::ostringstream out;
    int runs = 0;
    // RAM goes first, so many changes there can use up the budget before the contiguous window is
    // looked at.
    diff_span(kRamFirst, ram_, skip, out, runs);
    diff_span(kContiguousFirst, contiguous_, skip, out, runs);
    if (runs == kMostRuns) out << "(more memory changes not listed)\n";
    const Regs now = read_regs();
    const char* gpr_names[7] = {"eax", "ecx", "edx", "esp", "ebx", "esi", "edi"};
    for (int i = scratch ? 0 : 3; i < 7; i++) diff_reg(gpr_names[i], regs_.gpr[i], now.gpr[i], out);
    diff_reg("fs base", regs_.fs_base, now.fs_base, out);
    diff_reg("g_ebp", regs_.ebp, now.ebp, out);
    diff_reg("g_seh_ebp", regs_.seh_ebp, now.seh_ebp, out);
    diff_reg("direction flag", regs_.df, now.df, out);
    diff_reg("x87 top", regs_.fp_top, now.fp_top, out);
    diff_reg("x87 control word", regs_.fp_cw, now.fp_cw, out);
    diff_reg("x87 condition codes", regs_.fp_cc, now.fp_cc, out);
    diff_reg("x87 comparison", regs_.fp_cmp, now.fp_cmp, out);
    diff_reg("flags image", regs_.eflags, now.eflags, out);
    diff_reg("x87 stack", regs_.fp, now.fp, out);
    diff_reg("mmx registers", regs_.mm, now.mm, out);
    diff_reg("xmm registers", regs_.xmm, now.xmm, out);
    return out.str();
}

}  // namespace vavodo_test
