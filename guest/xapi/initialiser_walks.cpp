// The walks over the image's initialiser tables: the first table, then the
// optional set-up routine, the second table and the static initialisers.
// The cursor lives in esi and the end in edi, read back after every call, as
// the guest keeps them there; a routine that changed them changes the walk.
#include <cstdio>

#include "runtime/vavodo.h"

namespace {

inline constexpr uint32_t kSetUpRoutine = 0x001D86B0;
inline constexpr uint32_t kShownMisses = 8;

bool skipped(uint32_t entry) { return entry == 0 || entry == 0xFFFFFFFF; }

// The first entry is examined before the cursor is compared with the end.
void walk(uint32_t first, uint32_t end, uint32_t return_address) {
    g_esi = first;
    g_edi = end;
    do {
        const uint32_t entry = rd32(g_esi);
        if (!skipped(entry)) vavodo_icall(entry, return_address);
        g_esi += 4;
    } while (g_esi < g_edi);
}

// The static initialisers: an entry with no translation is counted, not
// called (a miss would give eax 0 and a long report each, hundreds of times),
// and one line sums them up after the walk. An initialiser that keeps its
// result on the x87 stack keeps it for nobody: the walk takes the stack back
// after each call, so the game's main function finds it as start-up left it.
void walk_static_initialisers(uint32_t first, uint32_t end, uint32_t return_address) {
    uint32_t seen = 0, missing = 0;
    uint32_t shown[kShownMisses] = {};
    g_esi = first;
    g_edi = end;
    do {
        const uint32_t entry = rd32(g_esi);
        if (!skipped(entry)) {
            seen++;
            if (vavodo_resolve(entry)) {
                const uint32_t x87_top = g_fp_top;
                vavodo_icall(entry, return_address);
                g_fp_top = x87_top;
            } else {
                if (missing < kShownMisses) shown[missing] = entry;
                missing++;
                g_eax = 0;
            }
        }
        g_esi += 4;
    } while (g_esi < g_edi);
    if (missing == 0) return;
    // One write for the whole line: other threads log while the game starts.
    char line[256 + 11 * kShownMisses];
    int n = snprintf(line, sizeof line,
                     "[BOOT] %u of %u static initialisers have no translation; their constants keep the image's values:",
                     missing, seen);
    for (uint32_t i = 0; i < missing && i < kShownMisses; i++)
        n += snprintf(line + n, sizeof line - n, " 0x%08X", shown[i]);
    snprintf(line + n, sizeof line - n, missing > kShownMisses ? " ...\n" : "\n");
    fputs(line, stderr);
    fflush(stderr);
}

}  // namespace

// The first table, 0x0018B6E0..0x0018B6EC.
void sub_000FEE03() {
    vavodo_push32(g_esi);
    vavodo_push32(g_edi);
    g_eax = 0;
    walk(0x0018B6E0, 0x0018B6EC, 0x000FEE22);
    g_edi = vavodo_pop32();
    g_esi = vavodo_pop32();
    vavodo_ret();
}

// The set-up routine when there is one, the second table
// (0x0018D184..0x0018D198) and the static initialisers (0x0018B6F0..0x0018D180).
void sub_000FEDAB() {
    g_eax = rd32(kSetUpRoutine);
    if (g_eax != 0) vavodo_icall(g_eax, 0x000FEDB6);
    vavodo_push32(g_esi);
    vavodo_push32(g_edi);
    walk(0x0018D184, 0x0018D198, 0x000FEDD5);
    walk_static_initialisers(0x0018B6F0, 0x0018D180, 0x000FEDF9);
    g_edi = vavodo_pop32();
    g_esi = vavodo_pop32();
    vavodo_ret();
}
