// Hero 4's upgrade and move names, found as UTF-16 strings in the game's
// loaded text tables so that the extra heroes' code can rewrite them.
#pragma once
#include <cstdint>
#include <vector>

constexpr int kUpgradeNameMax = 512;
// The recorded strings: guest address, length in characters (without the
// terminating zero) and two copies of the text with its zero (the game's,
// and one to rewrite from).
extern int s_upn_n;
extern uint32_t s_upn_at[kUpgradeNameMax];
extern uint32_t s_upn_len[kUpgradeNameMax];
extern std::vector<uint16_t> s_upn_orig[kUpgradeNameMax], s_upn_now[kUpgradeNameMax];
// The skin whose names are applied (-1 the game's), kept by upn_set.
extern int s_upn_cur;

// Forgets the records and searches guest memory again.
void upn_find();
// The frame hook's section, every 32nd frame: the dump switch, then the
// names of a changed extra hero.
void upgrade_names_frame();
// Tests only: no records, nothing applied, no dump yet.
void upgrade_names_reset();
