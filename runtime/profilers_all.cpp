// The all-thread profiler: every thread of the process sampled every 2 ms,
// counted per thread, and named by the program's own function symbols.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/program_image.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/profilers_core.h"
#include "runtime/service_threads.h"

pa_record s_pa[PA_MAX_THREADS];
int s_pa_n;
char s_pa_modname[PA_MAX_MODULES][PA_MODNAME];
const prof_fn* s_fn;
uint32_t s_fn_n;

namespace {

// Entry i belongs to module number i + 1 and pairs with s_pa_modname[i]; number 0 is kept for an
// unknown module.
uint64_t s_mods[PA_MAX_MODULES];  // module bases (pa_thread.mods)
int s_modn;                       // pa_thread.modn

// Storage behind s_fn: the names live in the symbol list.
std::vector<plat_function_symbol> s_fn_symbols;
// Each name points into a string owned by s_fn_symbols, so that list must stay unchanged while
// this table is in use.
std::vector<prof_fn> s_fn_table;

struct pa_agg {
    int fn;  // index in s_fn, -1 for none
    uint32_t count;
    bool outside;
    int module;
};

}  // namespace

int fn_cmp(const void* a, const void* b) {
    const uint32_t x = static_cast<const prof_fn*>(a)->address;
    const uint32_t y = static_cast<const prof_fn*>(b)->address;
    // Compared rather than subtracted, because the difference of two 32-bit unsigned addresses may
    // not fit an int.
    return x < y ? -1 : x > y ? 1 : 0;
}

void pa_set_symbols(std::vector<plat_function_symbol> symbols) {
    // The public pointer and count are cleared first, so they never refer to the storage replaced
    // below, and an empty list leaves them cleared.
    s_fn = nullptr;
    s_fn_n = 0;
    s_fn_symbols = std::move(symbols);
    s_fn_table.clear();
    s_fn_table.reserve(s_fn_symbols.size());
    for (const plat_function_symbol& sym : s_fn_symbols) s_fn_table.push_back({sym.address, sym.name.c_str()});
    if (s_fn_table.empty()) return;
    qsort(s_fn_table.data(), s_fn_table.size(), sizeof(prof_fn), fn_cmp);
    s_fn = s_fn_table.data();
    s_fn_n = static_cast<uint32_t>(s_fn_table.size());
}

int pa_function_of(uint64_t relative) {
    // Offsets beyond 32 bits are turned away before the cast, which would otherwise wrap them onto
    // an unrelated function.
    if (!s_fn_n || relative > 0xFFFFFFFFu) return -1;
    const uint32_t rel = static_cast<uint32_t>(relative);
    // Greatest start at or below `rel`.
    uint32_t lo = 0, hi = s_fn_n;
    // With starts 0x100, 0x200 and 0x300, rel 0x250 moves lo to 2, then hi to 2, and the result is
    // index 1. Functions have no recorded end, so an offset past the last start still yields the
    // last function.
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (s_fn[mid].address <= rel)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo == 0 ? -1 : static_cast<int>(lo - 1);
}

int pa_module_number(uint64_t address) {
    char name[260];
    uint64_t base = 0;
    if (!g_prof_host.module_of(address, name, sizeof name, &base)) return 0;
    for (int i = 0; i < s_modn; ++i)
        if (s_mods[i] == base) return i + 1;
    // Once the table is full, new modules share number 0 while those already registered keep
    // theirs.
    if (s_modn >= PA_MAX_MODULES) return 0;
    s_mods[s_modn] = base;
    const size_t len = strnlen(name, PA_MODNAME - 1);  // cut at 39 characters
    memcpy(s_pa_modname[s_modn], name, len);
    s_pa_modname[s_modn][len] = 0;
    return ++s_modn;
}

void pa_forget_modules_for_tests() {
    s_modn = 0;
    memset(s_mods, 0, sizeof s_mods);
    memset(s_pa_modname, 0, sizeof s_pa_modname);
}

// Packs a sample into one key: bit 63 for outside, bits 56 to 62 for the module number, the rest
// for an address. A sample in module 3 whose stack holds 0x140001000 becomes 0x8300000140001000.
// Inside the image the address is the instruction pointer itself.
uint64_t pa_sample_key(const plat_thread_sample& sample, const uint8_t* stack, bool* outside) {
    if (prof_in_image(sample.ip)) {
        *outside = false;
        return sample.ip & PA_ADDRESS_MASK;
    }
    *outside = true;
    uint64_t lo, hi;
    prof_code_range(&lo, &hi);
    uint64_t word = 0;
    // The first stack word that falls in the code range stands in for the caller. This is a guess,
    // not an unwind: a leftover value or a function pointer matches as well. With no stack or no
    // match the address stays 0.
    for (uint32_t off = 0; stack && off + 8 <= sample.stack_bytes; off += 8) {
        uint64_t w;
        memcpy(&w, stack + off, 8);
        if (w >= lo && w < hi) {
            word = w;
            break;
        }
    }
    const uint64_t module = static_cast<uint64_t>(pa_module_number(sample.ip));
    return PA_OUTSIDE | (module << PA_MODULE_SHIFT) | (word & PA_ADDRESS_MASK);
}

void pa_count(pa_record& record, uint64_t key, bool outside) {
    record.samples++;
    if (outside) record.outside++;
    // The sample totals above grow even when the table has no room for the key, so the slot counts
    // may add up to less than record.samples.
    prof_table_add(record.slots, key, 3);
}

// Appends to s_pa and keeps existing entries, so a thread's record index stays the same between
// rounds.
void pa_discover() {
    static uint32_t ids[1024];
    if (s_pa_n >= PA_MAX_THREADS) return;
    const uint32_t self = g_prof_host.self_id();
    const size_t n = g_prof_host.list_threads(ids, sizeof ids / sizeof ids[0]);
    for (size_t i = 0; i < n && s_pa_n < PA_MAX_THREADS; ++i) {
        if (ids[i] == self) continue;
        bool known = false;
        for (int k = 0; k < s_pa_n && !known; ++k) known = s_pa[k].tid == ids[i];
        if (known) continue;
        plat_sample_target* h = g_prof_host.open(ids[i]);
        // A thread that cannot be opened is not recorded, so the next discovery tries it again.
        if (!h) continue;
        pa_record& r = s_pa[s_pa_n++];
        r.tid = ids[i];
        r.handle = h;
        r.samples = 0;
        r.outside = 0;
        memset(r.slots, 0, sizeof r.slots);
    }
}

void pa_sample_all() {
    static uint8_t stack[4096];
    for (int i = 0; i < s_pa_n; ++i) {
        plat_thread_sample sample;
        // A failed sample leaves the thread's counts as they were, and its record stays for the
        // next round.
        if (!g_prof_host.sample(s_pa[i].handle, stack, sizeof stack, &sample)) continue;
        bool outside = false;
        const uint64_t key = pa_sample_key(sample, stack, &outside);
        pa_count(s_pa[i], key, outside);
    }
}

static const char* module_name(int module) {
    return module >= 1 && module <= s_modn ? s_pa_modname[module - 1] : nullptr;
}

// Folds the address slots into groups with the same function, outside flag and module, then prints
// each group's share of the thread's samples. The caller must pass a record with samples in it,
// since r.samples is the divisor.
static void report_functions(FILE* out, const pa_record& r, bool all) {
    static pa_agg agg[PA_MAX_AGG];  // pa_thread.agg
    const uint64_t base = plat_program_image_info().base;
    int n = 0;
    for (unsigned i = 0; i < PROF_SLOTS; ++i) {
        const prof_slot& slot = r.slots[i];
        if (!slot.count) continue;
        const uint64_t address = slot.key & PA_ADDRESS_MASK;
        const bool outside = (slot.key & PA_OUTSIDE) != 0;
        const int module = static_cast<int>((slot.key >> PA_MODULE_SHIFT) & 0x7F);
        // Address 0 means no program address was found on the stack; it is grouped under -1 and
        // printed as "?".
        const int fn = (address && address >= base) ? pa_function_of(address - base) : -1;
        int k = 0;
        while (k < n && !(agg[k].fn == fn && agg[k].outside == outside && agg[k].module == module)) ++k;
        if (k == n) {
            // When the group table is full, slots that would need a new group are skipped, but
            // later slots can still add to existing ones.
            if (n == PA_MAX_AGG) continue;
            agg[n++] = {fn, 0, outside, module};
        }
        agg[k].count += slot.count;
    }
    std::sort(agg, agg + n, [](const pa_agg& a, const pa_agg& b) { return a.count > b.count; });
    const int max_lines = all ? PA_MAX_AGG : 18;
    for (int k = 0; k < n && k < max_lines; ++k) {
        // Stops at groups under 0.25%: of 10000 samples, 25 still print and 24 do not. The groups
        // are sorted by count, so all that follow are no larger. The 64-bit product cannot
        // overflow.
        if (!all && uint64_t{agg[k].count} * 400 < r.samples) break;
        const char* mod = agg[k].outside ? module_name(agg[k].module) : nullptr;
        fprintf(out, "[PROFF]   %5.1f%% %s%s%s%s%s\n", 100.0 * agg[k].count / r.samples,
                agg[k].fn >= 0 ? s_fn[agg[k].fn].name : "?", agg[k].outside ? " (W" : "", mod ? " in " : "",
                mod ? mod : "", agg[k].outside ? ")" : "");
    }
}

void pa_report(FILE* out) {
    static const char kProfAll[] = "MK_PROF_ALL";
    static prof_slot sorted[PROF_SLOTS];
    const bool all = mk_getenv(kProfAll) != nullptr;
    const uint64_t base = plat_program_image_info().base;
    for (int i = 0; i < s_pa_n; ++i) {
        pa_record& r = s_pa[i];
        // A thread below the minimum keeps its counts, so a rarely sampled one builds up over
        // several periods until it qualifies.
        if (r.samples < PA_MIN_SAMPLES) continue;
        fprintf(out, "[PROFT] thread %lu: %u samples, %u in system calls\n", static_cast<unsigned long>(r.tid),
                r.samples, r.outside);
        // 97% or more in system calls: a waiting thread, nothing to name.
        if (s_fn_n && uint64_t{r.outside} * 100 < uint64_t{r.samples} * 97) report_functions(out, r, all);
        const size_t n = prof_table_sorted(r.slots, sorted);
        for (size_t k = 0; k < n && k < static_cast<size_t>(PA_HOT_KEYS); ++k) {
            const uint64_t address = sorted[k].key & PA_ADDRESS_MASK;
            const bool outside = (sorted[k].key & PA_OUTSIDE) != 0;
            // Number 0 has no name, so an outside sample from an unregistered module is printed
            // with "?".
            const char* mod = module_name(static_cast<int>((sorted[k].key >> PA_MODULE_SHIFT) & 0x7F));
            fprintf(out, "[PROFT]   %6u %s exe+0x%llX%s%s\n", sorted[k].count, outside ? "W" : " ",
                    static_cast<unsigned long long>(address ? address - base : 0), outside ? " in " : "",
                    outside ? (mod ? mod : "?") : "");
        }
        r.samples = 0;
        r.outside = 0;
        memset(r.slots, 0, sizeof r.slots);
    }
    fflush(out);
}

// Discovery, sampling and reporting take turns on this one thread. The records and the module
// table have no lock, so touching them from elsewhere while it runs would be a race.
void pa_thread() {
    xbox_UnpinServiceThread();
    plat_raise_thread_priority();
    pa_set_symbols(plat_program_function_symbols());
    pa_discover();
    uint64_t last_discover = mk_tick_ms(), last_report = last_discover;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        pa_sample_all();
        const uint64_t now = mk_tick_ms();
        // Threads are looked for again about twice a second, so one that starts and ends between
        // two rounds can go unseen.
        if (now - last_discover >= 500) {
            pa_discover();
            last_discover = now;
        }
        if (now - last_report > 20000) {
            pa_report(stdout);
            last_report = now;
        }
    }
}
