// The profilers' counting and reports from recorded samples, their start-up
// choices, and one round on real threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/program_image.h"
#include "platform/system.h"
#include "runtime/env.h"
#include "runtime/hang_watchdog.h"
#include "runtime/profilers.h"
#include "runtime/profilers_core.h"
#include "support/test_files.h"

namespace VAVODO_TEST_FILE {

// Feeds made-up thread samples to the count table, the game-thread profiler and the all-thread
// profiler, and compares their reports as text. The profilers keep global state, so the Profilers
// fixture resets it and replaces the calls in g_prof_host with fakes that know invented modules
// and callers. render lets a report write to a temporary file and reads it back; a printed report
// clears its counts, so a second one needs new samples. The start-up tests record which routines
// would be launched, and the last two tests sample a real spinning thread.
std::string render(const std::function<void(FILE*)>& report) {
    vavodo_test::TempDir dir("prof");
    const std::string path = (dir.path() / "out.txt").string();
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return "<no file>";
    report(f);
    fclose(f);
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Each search starts one character after the last match, so overlapping matches count too.
size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// The base of the running test program. Addresses built on it count as inside the image, whatever
// address the program was loaded at.
uint64_t image_base() {
    return plat_program_image_info().base;
}

// --- recorded host ----------------------------------------------------------------

// Modules by address: [0x7F0000000000, +16 MB) is "libfake.so", each further
// 16 MB block "mod<n>.dll"; anything else is unknown.
constexpr uint64_t kModArea = 0x7F0000000000ull;
// The block number is the offset shifted right by 24 bits. For example 0x7F0002000010 gives n = 2,
// so "mod2.dll" with base 0x7F0002000000. The area is 1 << 36 bytes long, which makes 4096 blocks.
bool fake_module_of(uint64_t address, char* name, size_t size, uint64_t* base) {
    if (address < kModArea || address >= kModArea + (1ull << 36)) return false;
    const uint64_t n = (address - kModArea) >> 24;
    if (n == 0)
        snprintf(name, size, "libfake.so");
    else
        snprintf(name, size, "mod%llu.dll", static_cast<unsigned long long>(n));
    *base = kModArea + (n << 24);
    return true;
}

std::vector<uint64_t> g_callers;
// Hands out g_callers in the order given, nearest caller first, and drops what does not fit in
// max. It looks at neither the sample nor the stack, which is why the tests can pass a null stack.
int fake_callers(const plat_thread_sample&, const uint8_t*, uint64_t* out, int max) {
    int n = 0;
    for (uint64_t c : g_callers)
        if (n < max) out[n++] = c;
    return n;
}

class Profilers : public ::testing::Test {
protected:
    // The fakes go in after prof_reset_for_tests, so that nothing it does to the host can undo
    // them.
    void SetUp() override {
        mk_env_reset_for_tests();
        prof_reset_for_tests();
        g_prof_host.module_of = fake_module_of;
        g_prof_host.callers = fake_callers;
        g_callers.clear();
    }
    void TearDown() override {
        prof_set_launcher_for_tests(nullptr);
        prof_reset_for_tests();
        for (const char* n : {"VAVODO_PROFILE", "MK_NO_WATCHDOG", "MK_PROF_ALL", "VAVODO_REPLAY"}) mk_setenv(n, nullptr);
        mk_env_reset_for_tests();
    }
};

// --- count table ------------------------------------------------------------------

TEST_F(Profilers, FirstSlotFollowsTheSixteenBitHash) {
    // The table is static to keep it off the stack, but it then lives on between uses and has to
    // be cleared by hand.
    static prof_slot table[PROF_SLOTS];
    memset(table, 0, sizeof table);
    // The slot is the low 16 bits of key >> shift, times 2481, modulo 4096. For 0x20 with shift 4
    // that is 2 * 2481 = 4962, so slot 866. For 0x123450000 the low 16 bits are 0x5000, a multiple
    // of 4096, so slot 0.
    struct {
        uint64_t key;
        unsigned shift, slot;
    } cases[] = {
        {0x10, 4, 2481},                   // 1 * 2481
        {0x8, 3, 2481},                    // the all-thread shift
        {0x20, 4, (2 * 2481) & 0xFFF},     // 4962 & 0xFFF
        {0x7FFF0, 4, (0x7FFF * 2481) & 0xFFF},
        {0x123450000ull, 4, 0},            // only the low 16 bits of key >> shift matter
    };
    for (const auto& c : cases) {
        // Cleared for each case because the first two keys share slot 2481; without this the
        // second would be pushed on to the next slot.
        memset(table, 0, sizeof table);
        ASSERT_TRUE(prof_table_add(table, c.key, c.shift));
        EXPECT_EQ(table[c.slot].key, c.key);
        EXPECT_EQ(table[c.slot].count, 1u);
    }
}

TEST_F(Profilers, ProbeDropsASampleAfterSixtyFourProbes) {
    static prof_slot table[PROF_SLOTS];
    memset(table, 0, sizeof table);
    // Keys that differ only above bit 16 + shift all start at the same slot.
    auto key = [](uint64_t i) { return 0x40ull + (i << 20); };
    // After the shift by 4, i << 20 has become i << 16, which the 16-bit hash drops. So every key
    // starts at slot (4 * 2481) & 0xFFF = 1732, and the 64 keys fill slots 1732 to 1795.
    for (uint64_t i = 0; i < PROF_PROBES; ++i) ASSERT_TRUE(prof_table_add(table, key(i), 4)) << i;
    EXPECT_FALSE(prof_table_add(table, key(PROF_PROBES), 4));
    EXPECT_FALSE(prof_table_add(table, key(PROF_PROBES + 1), 4));
    // A key already present still counts, even at the end of the run.
    EXPECT_TRUE(prof_table_add(table, key(PROF_PROBES - 1), 4));
    size_t used = 0;
    uint32_t total = 0;
    for (const prof_slot& s : table) {
        used += s.count != 0;
        total += s.count;
    }
    // 64 keys with one sample each and one repeat make 65. The two refused keys left no trace,
    // although the rest of the table is empty.
    EXPECT_EQ(used, 64u);
    EXPECT_EQ(total, 65u);
}

TEST_F(Profilers, ProbeWrapsAroundTheTableEnd) {
    static prof_slot table[PROF_SLOTS];
    memset(table, 0, sizeof table);
    // A key whose first slot is the last one; its colliding neighbour goes to slot 0.
    uint64_t k = 0;
    while (((static_cast<uint16_t>(k) * 2481u) & 0xFFF) != 0xFFF) ++k;
    // The search for k ends because 2481 is odd: among 4096 successive values of k each slot comes
    // up once, 0xFFF included.
    ASSERT_TRUE(prof_table_add(table, k << 4, 4));
    ASSERT_TRUE(prof_table_add(table, (k << 4) + (1ull << 20), 4));
    EXPECT_EQ(table[0xFFF].key, k << 4);
    EXPECT_EQ(table[0].key, (k << 4) + (1ull << 20));
}

TEST_F(Profilers, SortedByFallingCount) {
    static prof_slot table[PROF_SLOTS];
    static prof_slot out[PROF_SLOTS];
    memset(table, 0, sizeof table);
    for (int i = 0; i < 3; ++i) prof_table_add(table, 0x1000, 4);
    for (int i = 0; i < 5; ++i) prof_table_add(table, 0x2000, 4);
    prof_table_add(table, 0x3000, 4);
    // The return value is the number of used slots, and only that many entries of out are
    // meaningful.
    ASSERT_EQ(prof_table_sorted(table, out), 3u);
    EXPECT_EQ(out[0].key, 0x2000u);
    EXPECT_EQ(out[1].key, 0x1000u);
    EXPECT_EQ(out[2].key, 0x3000u);
}

// --- game-thread profiler ------------------------------------------------------------

TEST_F(Profilers, GameSamplesOutsideTheImageCountTheirNearestProgramCaller) {
    const uint64_t base = image_base();
    plat_thread_sample s{};
    s.ip = kModArea + 0x100;
    // The nearest caller lies in libfake.so and is passed over; base + 0x1234 is the first in the
    // program and takes the count, and base + 0x5678 behind it gets none.
    g_callers = {kModArea + 0x900, base + 0x1234, base + 0x5678};
    prof_count_sample(s, nullptr);
    prof_count_sample(s, nullptr);
    s.ip = base + 0x4440;  // inside: no caller walk
    g_callers = {base + 0x9999};
    prof_count_sample(s, nullptr);

    char inside[128];
    snprintf(inside, sizeof inside, "[PROF]        1  0x%llX  ?+0x%llX\n", static_cast<unsigned long long>(base + 0x4440),
             static_cast<unsigned long long>(base + 0x4440));
    // The program's own address prints as "?" because fake_module_of does not know the image. No
    // line for 0x9999 may appear, as a sample inside the image asks for no callers.
    EXPECT_EQ(render(prof_report), std::string("[PROF] hottest host RIPs:\n"
                                               "[PROF]        2  0x7F0000000100  libfake.so+0x100\n") +
                                       inside +
                                       "[PROF] exe callers of time spent in DLLs:\n"
                                       "[PROF]        2  exe+0x1234\n");
    // The tables are cleared after each report.
    EXPECT_EQ(render(prof_report), "[PROF] hottest host RIPs:\n[PROF] exe callers of time spent in DLLs:\n");
}

TEST_F(Profilers, GameSampleWithoutAProgramCallerCountsNoCaller) {
    plat_thread_sample s{};
    s.ip = kModArea + 0x100;
    // One caller is in a module and the other in nothing known, so the sample counts for its
    // address but adds no line to the callers' part.
    g_callers = {kModArea + 0x200, 0x1000};
    prof_count_sample(s, nullptr);
    EXPECT_EQ(count_of(render(prof_report), "exe+"), 0u);
}

TEST_F(Profilers, GameReportLimits) {
    plat_thread_sample s{};
    g_callers.clear();
    // The 700 addresses give 700 different first slots, since i + 1 stays below 4096 and 2481 is
    // odd, so no sample is dropped. Each address gets 1, 2 or 3 samples by i % 3.
    for (int i = 0; i < 700; ++i) {
        s.ip = kModArea + 0x10 * (i + 1);
        for (int k = 0; k <= i % 3; ++k) prof_count_sample(s, nullptr);
    }
    // s.ip still holds the last address of the loop above. These 20 samples therefore pile up on
    // that one address, 21 with its earlier one, while each names a different caller; 15 of the 20
    // callers are printed.
    for (int i = 0; i < 20; ++i) {
        g_callers = {image_base() + 0x100 * (i + 1)};
        prof_count_sample(s, nullptr);
    }
    std::string out = render(prof_report);
    EXPECT_EQ(count_of(out, "libfake.so+"), 25u);
    EXPECT_EQ(count_of(out, "exe+0x"), 15u);
    // The hottest come first.
    EXPECT_NE(out.find("[PROF]        3  0x"), std::string::npos);
    // The 25 printed rows are the address with 21 samples and 24 of those with 3, so normally no
    // row with 2 exists and the end of the text stands in for its position.
    EXPECT_LT(out.find("[PROF]        3  0x"), out.find("[PROF]        2  0x") == std::string::npos
                                                     ? out.size()
                                                     : out.find("[PROF]        2  0x"));

    mk_setenv("VAVODO_REPLAY", "capture.bin");
    mk_env_reset_for_tests();
    // With VAVODO_REPLAY set the report goes from 25 rows to 600, so 700 addresses are needed to
    // see the limit.
    for (int i = 0; i < 700; ++i) {
        s.ip = kModArea + 0x10 * (i + 1);
        prof_count_sample(s, nullptr);
    }
    out = render(prof_report);
    EXPECT_EQ(count_of(out, "libfake.so+"), 600u);
}

// --- all-thread profiler: keys, modules, symbols --------------------------------------

TEST_F(Profilers, KeyInsideTheImageIsTheAddress) {
    plat_thread_sample s{};
    s.ip = image_base() + 0x2345;
    // Set to the opposite of what is expected, so that the check proves the call wrote it.
    bool outside = true;
    EXPECT_EQ(pa_sample_key(s, nullptr, &outside), image_base() + 0x2345);
    EXPECT_FALSE(outside);
}

TEST_F(Profilers, KeyOutsideIsTheFirstProgramCodeWordWithTheModule) {
    uint64_t lo, hi;
    prof_code_range(&lo, &hi);
    ASSERT_LT(lo, hi);
    // Only the third word is the answer: the first two are not addresses in the program's code,
    // and the fourth is a code address too but comes later.
    uint64_t words[4] = {0x1234, kModArea + 8, lo + 0x40, lo + 0x80};
    plat_thread_sample s{};
    s.ip = kModArea + (2ull << 24) + 0x10;  // mod2.dll
    s.stack_bytes = sizeof words;
    bool outside = false;
    const uint64_t key = pa_sample_key(s, reinterpret_cast<const uint8_t*>(words), &outside);
    EXPECT_TRUE(outside);
    EXPECT_EQ(key & PA_ADDRESS_MASK, lo + 0x40);
    // The key packs three things: bit 63 for a sample outside the image, bits 56 to 62 for the
    // module number, and the program address in the bits of PA_ADDRESS_MASK.
    EXPECT_EQ(key >> 63, 1u);
    EXPECT_EQ((key >> 56) & 0x7F, 1u);  // the first module seen
    EXPECT_STREQ(s_pa_modname[0], "mod2.dll");

    // No program word: address 0. Same module: same number. Unknown module: 0.
    s.stack_bytes = 16;
    // 16 bytes cover only the first two words, neither of them program code.
    EXPECT_EQ(pa_sample_key(s, reinterpret_cast<const uint8_t*>(words), &outside), PA_OUTSIDE | (1ull << 56));
    s.ip = 0x1000;
    EXPECT_EQ(pa_sample_key(s, reinterpret_cast<const uint8_t*>(words), &outside), PA_OUTSIDE);
}

TEST_F(Profilers, ModulesRegisterUpTo63AndNamesAreCutAt39) {
    // Numbers are given from 1 in the order of first sight, since 0 stands for an unknown module.
    // The 64th module gets that 0 as well, for want of room.
    for (uint64_t n = 1; n <= 63; ++n) EXPECT_EQ(pa_module_number(kModArea + (n << 24)), static_cast<int>(n));
    EXPECT_EQ(pa_module_number(kModArea + (64ull << 24)), 0);
    EXPECT_EQ(pa_module_number(kModArea + (5ull << 24) + 0x333), 5);  // known modules still answer
    prof_reset_for_tests();
    // A module name of 100 characters for any address. Module 1 is kept at index 0 of
    // s_pa_modname, cut to 39 characters and the closing null.
    g_prof_host.module_of = [](uint64_t, char* name, size_t size, uint64_t* base) {
        snprintf(name, size, "%s", std::string(100, 'x').c_str());
        *base = 1;
        return true;
    };
    EXPECT_EQ(pa_module_number(5), 1);
    EXPECT_EQ(std::string(s_pa_modname[0]), std::string(39, 'x'));
}

TEST_F(Profilers, FunctionLookupTakesTheGreatestStartAtOrBelow) {
    // Handed over out of order on purpose, because the lookup relies on s_fn being sorted by
    // address.
    pa_set_symbols({{0x3000, "c"}, {0x1000, "a"}, {0x80000000u, "high"}, {0x2000, "b"}});
    ASSERT_EQ(s_fn_n, 4u);
    for (uint32_t i = 1; i < s_fn_n; ++i) EXPECT_LT(s_fn[i - 1].address, s_fn[i].address);
    // The edges of the lookup: below the first start there is no function, a start belongs to its
    // own function, and the last function has no end within 32 bits. 0x100000000 must give none;
    // cut to 32 bits it would be 0.
    struct {
        uint64_t rel;
        const char* name;
    } cases[] = {{0x0FFF, nullptr}, {0x1000, "a"}, {0x1FFF, "a"}, {0x2000, "b"}, {0x7FFFFFFF, "c"},
                 {0x80000000u, "high"}, {0xFFFFFFFFu, "high"}, {0x100000000ull, nullptr}};
    for (const auto& c : cases) {
        const int i = pa_function_of(c.rel);
        if (!c.name)
            EXPECT_EQ(i, -1) << std::hex << c.rel;
        else
            EXPECT_STREQ(i >= 0 ? s_fn[i].name : "", c.name) << std::hex << c.rel;
    }
}

// As signed numbers 0x80000000 would sort below 0x7FFFFFFF and break the lookup for high
// addresses. Names take no part, so b and c compare equal.
TEST_F(Profilers, FnCmpComparesUnsigned) {
    prof_fn a{0x7FFFFFFF, "a"}, b{0x80000000u, "b"}, c{0x80000000u, "c"};
    EXPECT_LT(fn_cmp(&a, &b), 0);
    EXPECT_GT(fn_cmp(&b, &a), 0);
    EXPECT_EQ(fn_cmp(&b, &c), 0);
}

// --- all-thread profiler: thread table ----------------------------------------------

int g_opened[61];
// Indexed by thread id. The ids run from 1 to 60, so index 0 stays unused.
int g_sampled[61];
plat_sample_target* g_handles[61];  // stand-in handles: their index is the thread id

size_t sixty_threads(uint32_t* ids, size_t max) {
    size_t n = 0;
    for (uint32_t i = 1; i <= 60 && n < max; ++i) ids[n++] = i;
    return n;
}
plat_sample_target* fake_open(uint32_t tid) {
    g_opened[tid]++;
    return g_handles[tid];
}
// Finds the thread by comparing handles, as the handle itself holds nothing. The address it
// reports is inside the image, so no stack has to be supplied.
bool fake_sample(plat_sample_target* h, uint8_t*, uint32_t, plat_thread_sample* out) {
    for (int i = 1; i <= 60; ++i)
        if (g_handles[i] == h) g_sampled[i]++;
    *out = {};
    out->ip = image_base() + 0x100;
    return true;
}
// Id 7 is in the list of threads but plays the profiler's own, which must not be sampled.
uint32_t self_is_7() {
    return 7;
}

TEST_F(Profilers, TheFortyNinthThreadIsNeverSampled) {
    // Gives each handle a distinct address to be compared by; the fakes do not read through it.
    static char storage[61];
    for (int i = 0; i <= 60; ++i) g_handles[i] = reinterpret_cast<plat_sample_target*>(&storage[i]);
    memset(g_opened, 0, sizeof g_opened);
    memset(g_sampled, 0, sizeof g_sampled);
    g_prof_host.list_threads = sixty_threads;
    g_prof_host.open = fake_open;
    g_prof_host.sample = fake_sample;
    g_prof_host.self_id = self_is_7;

    pa_discover();
    ASSERT_EQ(s_pa_n, PA_MAX_THREADS);
    for (int round = 0; round < 3; ++round) {
        // Discovery runs again in each round, yet g_opened must stay at 1: a known thread is not
        // opened a second time, and the full table takes no newcomer.
        pa_discover();
        pa_sample_all();
    }
    EXPECT_EQ(s_pa_n, PA_MAX_THREADS);
    // Ids 1..49 without 7 are the 48 known; 50 and later never.
    for (int id = 1; id <= 60; ++id) {
        const bool known = id <= 49 && id != 7;
        EXPECT_EQ(g_sampled[id], known ? 3 : 0) << id;
        EXPECT_EQ(g_opened[id], known ? 1 : 0) << id;
    }
}

TEST_F(Profilers, ThreadsThatCannotBeOpenedAreTriedAgainLater) {
    static char storage[61];
    for (int i = 0; i <= 60; ++i) g_handles[i] = reinterpret_cast<plat_sample_target*>(&storage[i]);
    g_prof_host.list_threads = [](uint32_t* ids, size_t) -> size_t {
        ids[0] = 3;
        return 1;
    };
    // A failed open must leave no entry behind, or the thread would count as known and the second
    // pa_discover would pass it by.
    g_prof_host.open = [](uint32_t) -> plat_sample_target* { return nullptr; };
    pa_discover();
    EXPECT_EQ(s_pa_n, 0);
    g_prof_host.open = fake_open;
    pa_discover();
    ASSERT_EQ(s_pa_n, 1);
    EXPECT_EQ(s_pa[0].tid, 3u);
}

// --- all-thread profiler: report ----------------------------------------------------

class PaReport : public Profilers {
protected:
    // The base SetUp comes first because it resets the profiler. The one thread entry is then
    // written by hand without a handle, since these tests count keys directly and neither discover
    // nor sample.
    void SetUp() override {
        Profilers::SetUp();
        pa_set_symbols({{0x1000, "fn_alpha"}, {0x2000, "fn_beta"}, {0x3000, "fn_gamma"}});
        s_pa_n = 1;
        s_pa[0].tid = 4242;
        base_ = image_base();
    }
    void add(uint64_t key, bool outside, int times) {
        for (int i = 0; i < times; ++i) pa_count(s_pa[0], key, outside);
    }
    // Builds a key as pa_sample_key does for a sample outside the image. A rel of 0 leaves the
    // address part 0, which stands for no program word found on the stack.
    uint64_t outside_key(uint64_t rel, int module) {
        return PA_OUTSIDE | (uint64_t(module) << 56) | (rel ? base_ + rel : 0);
    }
    uint64_t base_ = 0;
};

TEST_F(PaReport, ThreadInSystemCallsPrintsNoFunctionLines) {
    // A key carries just the module's number, so the module must be registered before the report
    // can print its name.
    ASSERT_EQ(pa_module_number(kModArea + 5), 1);  // libfake.so is module 1
    add(outside_key(0x1010, 1), true, 194);
    // 194 of 200 is exactly 97%, and at that share the function lines are already left out. The
    // next test has 193, which is 96.5%, and gets them.
    add(base_ + 0x2010, false, 6);  // 97% outside exactly
    const std::string out = render(pa_report);
    EXPECT_NE(out.find("[PROFT] thread 4242: 200 samples, 194 in system calls\n"), std::string::npos) << out;
    EXPECT_EQ(count_of(out, "[PROFF]"), 0u) << out;
    EXPECT_NE(out.find("[PROFT]      194 W exe+0x1010 in libfake.so\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[PROFT]        6   exe+0x2010\n"), std::string::npos) << out;
}

TEST_F(PaReport, ThreadBelowNinetySevenPercentGetsFunctionLines) {
    ASSERT_EQ(pa_module_number(kModArea + 5), 1);
    add(outside_key(0x1010, 1), true, 100);
    add(outside_key(0x1020, 1), true, 93);  // same function and module: aggregated
    add(base_ + 0x2010, false, 5);
    add(base_ + 0x2020, false, 2);
    const std::string out = render(pa_report);
    EXPECT_NE(out.find("[PROFT] thread 4242: 200 samples, 193 in system calls\n"
                       "[PROFF]    96.5% fn_alpha (W in libfake.so)\n"
                       "[PROFF]     3.5% fn_beta\n"),
              std::string::npos)
        << out;
}

TEST_F(PaReport, FunctionLinesStopUnderAQuarterPercentAndAfterEighteen) {
    // 40 functions: 20 hot ones (20 samples each), 20 cold ones (1 each, 1/420 < 0.25%).
    std::vector<plat_function_symbol> syms;
    for (uint32_t i = 0; i < 40; ++i) syms.push_back({0x1000 + 0x100 * i, "f" + std::to_string(i)});
    pa_set_symbols(syms);
    // 20 * 20 + 20 = 420 samples. A hot function has 4.8% and passes the quarter-percent limit, so
    // the 20 hot ones are cut to 18 by the number of lines alone.
    for (uint32_t i = 0; i < 20; ++i) add(base_ + 0x1000 + 0x100 * i, false, 20);
    for (uint32_t i = 20; i < 40; ++i) add(base_ + 0x1000 + 0x100 * i, false, 1);
    std::string out = render(pa_report);
    EXPECT_EQ(count_of(out, "[PROFF]"), 18u) << out;
    // The three spaces pick out the key lines; the thread's own line goes on with "thread" after a
    // single space.
    EXPECT_EQ(count_of(out, "[PROFT]   "), 14u) << out;  // the 14 hottest keys

    mk_setenv("MK_PROF_ALL", "1");
    mk_env_reset_for_tests();
    // The first report cleared the counts, so the same samples are added again. MK_PROF_ALL lifts
    // both limits, and 1 of 420 now prints as 0.2%.
    for (uint32_t i = 0; i < 20; ++i) add(base_ + 0x1000 + 0x100 * i, false, 20);
    for (uint32_t i = 20; i < 40; ++i) add(base_ + 0x1000 + 0x100 * i, false, 1);
    out = render(pa_report);
    EXPECT_EQ(count_of(out, "[PROFF]"), 40u) << out;
    EXPECT_NE(out.find("[PROFF]     0.2% f39\n"), std::string::npos) << out;
}

TEST_F(PaReport, UnknownFunctionsAndModules) {
    add(outside_key(0, 0), true, 150);      // no program word, module unknown
    add(base_ + 0x10, false, 50);           // below the first symbol
    const std::string out = render(pa_report);
    // Both parts have an unknown function but stay separate lines, because samples outside the
    // image are grouped apart from those inside. Module 0 adds no name after the W.
    EXPECT_NE(out.find("[PROFF]    75.0% ? (W)\n[PROFF]    25.0% ?\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[PROFT]      150 W exe+0x0 in ?\n"), std::string::npos) << out;
}

TEST_F(PaReport, NoSymbolsMeansNoFunctionLines) {
    pa_set_symbols({});
    add(base_ + 0x2010, false, 300);
    const std::string out = render(pa_report);
    EXPECT_NE(out.find("[PROFT] thread 4242: 300 samples, 0 in system calls\n"), std::string::npos);
    EXPECT_EQ(count_of(out, "[PROFF]"), 0u);
}

// A thread is printed from 200 samples on. With 150 nothing is printed and the counts stay, so
// that 50 more reach the limit; only the printed report sets them back to 0.
TEST_F(PaReport, QuietThreadsKeepTheirCountsUntilTheyReach200) {
    add(base_ + 0x2010, false, 150);
    EXPECT_EQ(render(pa_report), "");
    EXPECT_EQ(s_pa[0].samples, 150u);
    add(base_ + 0x2010, false, 50);
    EXPECT_NE(render(pa_report).find("200 samples"), std::string::npos);
    EXPECT_EQ(s_pa[0].samples, 0u);
    EXPECT_EQ(render(pa_report), "");
}

// --- start-up --------------------------------------------------------------------------

std::vector<void (*)()> g_started;
// Takes the place of the real launcher: the routine is noted and not run, so a test can compare
// function pointers without any thread being started.
void record_launch(void (*routine)()) {
    g_started.push_back(routine);
}

// The launcher goes in after the base SetUp has reset the profilers; the inherited TearDown takes
// it out again.
class ProfStart : public Profilers {
protected:
    void SetUp() override {
        Profilers::SetUp();
        g_started.clear();
        prof_set_launcher_for_tests(record_launch);
    }
};

TEST_F(ProfStart, WithoutAProfileOnlyTheWatchdogStarts) {
    prof_start();
    ASSERT_EQ(g_started.size(), 1u);
    EXPECT_EQ(g_started[0], &wd_thread);
    EXPECT_EQ(s_prof_thread_h, nullptr);
}

TEST_F(ProfStart, TheWatchdogStartsOnce) {
    prof_start();
    prof_start();
    EXPECT_EQ(g_started, std::vector<void (*)()>{&wd_thread});
}

TEST_F(ProfStart, NoWatchdogSwitch) {
    mk_setenv("MK_NO_WATCHDOG", "1");
    prof_start();
    EXPECT_TRUE(g_started.empty());
}

TEST_F(ProfStart, AllStartsTheAllThreadProfiler) {
    mk_setenv("VAVODO_PROFILE", "all");
    prof_start();
    EXPECT_EQ(g_started, (std::vector<void (*)()>{&wd_thread, &pa_thread}));
    EXPECT_EQ(s_prof_thread_h, nullptr);
}

// The watchdog comes first, then the profiler. The handle must name the thread that called
// prof_start, since that is the one to be sampled, not the one running prof_thread.
TEST_F(ProfStart, AnyOtherValueProfilesTheCallingThread) {
    mk_setenv("VAVODO_PROFILE", "1");
    prof_start();
    EXPECT_EQ(g_started, (std::vector<void (*)()>{&wd_thread, &prof_thread}));
    ASSERT_NE(s_prof_thread_h, nullptr);
    EXPECT_EQ(plat_sample_thread_id(s_prof_thread_h), plat_thread_id());
}

// --- on real threads ---------------------------------------------------------------------

std::atomic<bool> g_stop{false};
// 0 until the busy thread has written its own id, so the tests can wait for it to be running.
std::atomic<uint32_t> g_busy_tid{0};

}  // namespace

// Defined outside the namespace with C linkage, so its symbol is the plain name the report is
// searched for. It must not be inlined, or the samples would fall in its caller, and the atomic
// load keeps the loop from being removed.
extern "C" __attribute__((noinline)) void vavodo_profilers_test_busy() {
    g_busy_tid = plat_thread_id();
    while (!g_stop.load(std::memory_order_relaxed)) {
    }
}

namespace VAVODO_TEST_FILE {

TEST_F(Profilers, AllThreadRoundsOnRealThreadsNameTheBusyFunction) {
    // Puts the platform's calls in place of the fakes that SetUp installed.
    g_prof_host = prof_platform_host();
    pa_set_symbols(plat_program_function_symbols());
    g_stop = false;
    g_busy_tid = 0;
    std::thread busy(vavodo_profilers_test_busy);
    while (!g_busy_tid.load()) std::this_thread::yield();

    pa_discover();
    // Each round adds one sample per thread, so 250 rounds pass the 200 needed for a report and
    // explain the exact "250 samples" in the pattern. The busy thread has to spin until they are
    // done.
    for (int i = 0; i < 250; ++i) pa_sample_all();
    const std::string out = render(pa_report);
    g_stop = true;
    busy.join();

    const std::regex thread_line("\\[PROFT\\] thread " + std::to_string(g_busy_tid.load()) +
                                 ": 250 samples, ([0-9]+) in system calls\\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, thread_line)) << out;
    // A spinning thread should hardly be in system calls. Under 50 of 250 is below 20%, far from
    // the 97% at which the function lines would be missing.
    EXPECT_LT(std::stoi(m[1]), 50);
    EXPECT_NE(out.find("% vavodo_profilers_test_busy\n"), std::string::npos) << out;
    for (int i = 0; i < s_pa_n; ++i) EXPECT_NE(s_pa[i].tid, plat_thread_id());
    // pa_discover opened these handles, and without the profiler thread running the test closes
    // them itself.
    for (int i = 0; i < s_pa_n; ++i) plat_sample_close(s_pa[i].handle);
}

TEST_F(Profilers, GameProfilerSamplesTheThreadThatStartedIt) {
    g_prof_host = prof_platform_host();
    g_stop = false;
    g_busy_tid = 0;
    // The busy thread opens a handle on itself, as prof_start does on the game thread.
    std::atomic<plat_sample_target*> handle{nullptr};
    std::thread busy([&] {
        // Opened on the busy thread because the call takes no id and can only mean its caller. The
        // atomic passes the handle to the test, which waits for both it and the thread id.
        handle = plat_sample_open_self();
        vavodo_profilers_test_busy();
    });
    while (!handle.load() || !g_busy_tid.load()) std::this_thread::yield();
    static uint8_t stack[16384];
    for (int i = 0; i < 50; ++i) {
        plat_thread_sample s;
        ASSERT_TRUE(plat_sample_thread(handle.load(), stack, sizeof stack, &s));
        prof_count_sample(s, stack);
    }
    g_stop = true;
    busy.join();
    const std::string out = render(prof_report);
    // Wants at least one row whose module was recognised: the first character after the address
    // must not be "?".
    const std::regex hot("\\[PROF\\]  +[0-9]+  0x[0-9A-F]+  [^?\\n][^\\n]*\\+0x[0-9A-F]+\\n");
    EXPECT_TRUE(std::regex_search(out, hot)) << out;
    plat_sample_close(handle.load());
}

}  // namespace
