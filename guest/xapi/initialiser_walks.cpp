// The walks over the image's initialiser tables: the first table, then the
// optional set-up routine, the second table and the static initialisers.
// The cursor lives in esi and the end in edi, read back after every call, as
// the guest keeps them there; a routine that changed them changes the walk.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "guest/xapi/derived_constants.h"
#include "guest/xapi/derived_from_image.h"
#include "runtime/vavodo.h"

namespace {

inline constexpr uint32_t kSetUpRoutine = 0x001D86B0;
inline constexpr uint32_t kShownMisses = 24;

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

// The derived rows for the entries of [first, end) that have no
// translation, from the image's initialiser stretch as laid out.
derived_image::Family derive_from_image(uint32_t first, uint32_t end) {
    std::vector<derived_image::WalkedEntry> walked;
    for (uint32_t slot = first; slot < end; slot += 4) {
        const uint32_t entry = rd32(slot);
        if (!skipped(entry)) walked.push_back({entry, vavodo_resolve(entry) != nullptr});
    }
    std::vector<uint8_t> stretch(derived_image::kStretchEnd - derived_image::kStretchStart);
    vavodo_copy_out(stretch.data(), derived_image::kStretchStart, static_cast<uint32_t>(stretch.size()));
    return derived_image::derive_family({derived_image::kStretchStart, stretch.data(), stretch.size()}, walked,
                                        derived_constant_entries(), derived_constant_entry_count());
}

// The count line: how many slots ran a translation, how many a row derived
// from the image, and those with neither (each with why), in one write, as
// other threads log while the game starts.
void log_counts(uint32_t translated, uint32_t derived, const std::vector<derived_image::Refused>& neither,
                const derived_image::Family& family) {
    const uint32_t seen = translated + derived + static_cast<uint32_t>(neither.size());
    char head[192];
    std::string line;
    if (neither.empty()) {
        snprintf(head, sizeof head,
                 "[BOOT] %u static initialisers: %u translated, %u derived from the image, none without a translation\n",
                 seen, translated, derived);
        line = head;
    } else {
        snprintf(head, sizeof head,
                 "[BOOT] %u static initialisers: %u translated, %u derived from the image, %u have no translation; "
                 "their constants keep the image's values:",
                 seen, translated, derived, static_cast<uint32_t>(neither.size()));
        line = head;
        for (size_t i = 0; i < neither.size() && i < kShownMisses; i++) {
            snprintf(head, sizeof head, " 0x%08X (%s)", neither[i].initialiser,
                     derived_image::reason_text(neither[i]).c_str());
            line += head;
        }
        line += neither.size() > kShownMisses ? " ...\n" : "\n";
    }
    if (!family.disagreeing.empty()) {
        line += "[BOOT] the image's bytes give other stores than the translation's rows of:";
        for (size_t i = 0; i < family.disagreeing.size() && i < kShownMisses; i++) {
            snprintf(head, sizeof head, " 0x%08X", family.disagreeing[i]);
            line += head;
        }
        line += family.disagreeing.size() > kShownMisses ? " ...\n" : "\n";
    }
    const std::string difference = derived_image::totals_difference(family.totals, derived_image::expected_totals());
    if (!difference.empty()) line += "[BOOT] the derived constants differ from the release's: " + difference + "\n";
    fputs(line.c_str(), stderr);
    fflush(stderr);
}

// The static initialisers: an entry with no translation runs the row derived
// from the image's bytes, if it has one; one with neither is counted, not
// called (a miss would give eax 0 and a long report each, hundreds of
// times), and one line sums them up after the walk. An initialiser that
// keeps its result on the x87 stack keeps it for nobody: the walk takes the
// stack back after each call, so the game's main function finds it as
// start-up left it.
void walk_static_initialisers(uint32_t first, uint32_t end, uint32_t return_address) {
    const derived_image::Family family = derive_from_image(first, end);
    std::map<uint32_t, const derived_image::DerivedRow*> rows;
    for (const derived_image::DerivedRow& row : family.rows) rows[row.initialiser] = &row;
    std::map<uint32_t, const derived_image::Refused*> refused;
    for (const derived_image::Refused& r : family.refused) refused[r.initialiser] = &r;

    uint32_t translated = 0, derived = 0;
    std::vector<derived_image::Refused> neither;
    g_esi = first;
    g_edi = end;
    do {
        const uint32_t entry = rd32(g_esi);
        if (!skipped(entry)) {
            if (vavodo_resolve(entry)) {
                translated++;
                const uint32_t x87_top = g_fp_top;
                vavodo_icall(entry, return_address);
                g_fp_top = x87_top;
            } else if (auto row = rows.find(entry); row != rows.end()) {
                derived++;
                run_derived_stores(row->second->stores.data(), row->second->stores.size(), row->second->leaves);
            } else {
                // A slot the walk reached that the derivation did not see
                // (a routine changed the table) has no reason of its own.
                auto why = refused.find(entry);
                neither.push_back(why != refused.end() ? *why->second
                                                       : derived_image::Refused{entry, derived_image::Refusal::not_seen});
                g_eax = 0;
            }
        }
        g_esi += 4;
    } while (g_esi < g_edi);
    log_counts(translated, derived, neither, family);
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
