#include "support/guest_code_test.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/abi_table.h"
#include "runtime/checked_calls.h"
#include "runtime/env.h"
#include "runtime/log_once.h"
#include "runtime/program/program_table.h"
#include "runtime/translation_support.h"
#include "support/expected_report.h"
#include "support/guest_fixture.h"
#include "support/page_zero.h"

namespace vavodo_test {

namespace {

const uint32_t kHeapFirst = 0x02000000, kHeapEnd = 0x03F00000;

// Mapping the window costs more than most tests: one per program, kept.
GuestMemory& window() {
    static GuestMemory* s_memory = new GuestMemory();
    return *s_memory;
}

// Appends the (return address, callee) pairs this test's checked calls made
// to the file VAVODO_CALL_PAIRS_FILE names, each marked "ran" or "faked" (a
// test override answered every call), for the reports of return sites no test
// reached and routines no test ran.
void append_call_pairs() {
    const char* path = mk_getenv("VAVODO_CALL_PAIRS_FILE");
    if (!path || !*path) return;
    const vavodo_call_pair* pairs = nullptr;
    const size_t n = vavodo_call_pairs(&pairs);
    if (n == 0) return;
    // Test programs run in parallel and append to the same file: the whole
    // record goes out in one unbuffered write, so no other program's lines
    // land inside one of ours.
    std::string text;
    char line[32];
    for (size_t i = 0; i < n; i++) {
        snprintf(line, sizeof line, "%08X %08X %s\n", pairs[i].return_address, pairs[i].callee,
                 pairs[i].body_ran ? "ran" : "faked");
        text += line;
    }
    FILE* f = fopen(path, "a");
    if (!f) return;
    setvbuf(f, nullptr, _IONBF, 0);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

}  // namespace

void GuestCodeTest::reset_registers() {
    reset_guest_registers();
}

void reset_guest_registers() {
    vavodo_restore_gprs({0, 0, 0, 0x0119FFF0, 0, 0, 0});
    g_fs_base = 0x4000;
    g_ebp = g_seh_ebp = g_df = 0;
    memset(g_fp_stack, 0, sizeof g_fp_stack);
    g_fp_top = g_fp_control_word = g_fp_cc = 0;
    g_fp_cmp = 0;
    vavodo_mm* mm[] = {&g_mm0, &g_mm1, &g_mm2, &g_mm3, &g_mm4, &g_mm5, &g_mm6, &g_mm7};
    for (vavodo_mm* m : mm) m->u64 = 0;
    vavodo_xmm* xmm[] = {&g_xmm0, &g_xmm1, &g_xmm2, &g_xmm3, &g_xmm4, &g_xmm5, &g_xmm6, &g_xmm7};
    for (vavodo_xmm* x : xmm) x->u64[0] = x->u64[1] = 0;
    s_eflags_image = 0;
    s_jmp_used = 0;
}

void guest_code_start() {
    window().zero();
    trap_page_zero(true);
    reset_guest_registers();
    vavodo_bind_program();
    g_vavodo_checked = 1;
    reports_checked_start();
    vavodo_test_overrides_clear();
    vavodo_call_pairs_clear();
    vavodo_stub_counters_clear();
    vavodo_log_once_reset_for_tests();
}

void guest_code_stop() {
    vavodo_test_overrides_clear();
    reports_checked_stop();
}

void GuestCodeTest::SetUp() {
    guest_code_start();
    heap_next_ = kHeapFirst;
}

void GuestCodeTest::TearDown() {
    append_call_pairs();
    guest_code_stop();
}

uint32_t GuestCodeTest::heap(uint32_t n, uint32_t align) {
    if (align == 0 || (align & (align - 1))) {
        ADD_FAILURE() << "heap: alignment " << align << " is not a power of two";
        align = 16;
    }
    uint32_t at = (heap_next_ + align - 1) & ~(align - 1);
    if (at > kHeapEnd || n > kHeapEnd - at) {
        ADD_FAILURE() << "heap: " << n << " bytes do not fit";
        return 0;
    }
    heap_next_ = at + n;
    return at;
}

}  // namespace vavodo_test
