// The level status block: reset, the tracked list's add, show and remove
// (entries in use kept a prefix of the list), its getters, and the
// per-frame refresh of the player's, the hero's, the tracked characters'
// and the gauge's values. Caller-cleaned.
#include "guest/app/game_progress.h"
#include "guest/app/hud.h"
#include "guest/app/hud_steps.h"
#include "runtime/vavodo.h"

using app::HeroProgress;
using app::LevelStatus;

namespace {

void result(uint32_t value) {
    g_eax = value;
    vavodo_ret();
}

// eax the word at table[i], or `outside` for i above 7 (compared unsigned).
void entry_word(const uint32_t (&table)[LevelStatus::kEntries], uint32_t outside) {
    const uint32_t i = vavodo_arg(0);
    result(i < LevelStatus::kEntries ? rd32(table[i]) : outside);
}

// A character's current (slot 38) or maximum (slot 41) health.
uint32_t health(uint32_t character, uint32_t slot, uint32_t ra) {
    vavodo_vcall(character, slot, ra);
    return g_eax;
}

// The record's level experience, truncated by the runtime's conversion.
uint32_t level_experience(uint32_t record, uint32_t ra) {
    return static_cast<uint32_t>(text::guest_to_int(rdf(record + HeroProgress::kExperience), ra));
}

}  // namespace

// eax 0; every value of the block cleared, the hero word -1.
void sub_000D2D60() {
    for (uint32_t a : {LevelStatus::kPlayerHealth, LevelStatus::kPlayerMaxHealth, LevelStatus::kPlayerValueA,
                       LevelStatus::kPlayerValueB, LevelStatus::kUpgradePoints, LevelStatus::kExperienceTotal,
                       LevelStatus::kRefreshed, LevelStatus::kGaugeHealth, LevelStatus::kGaugeMaxHealth})
        wr32(a, 0);
    for (uint32_t a : LevelStatus::kGauge) wr32(a, 0);
    for (uint32_t i = 0; i < LevelStatus::kEntries; i++) {
        wr8(LevelStatus::kInUse[i], 0);
        wr32(LevelStatus::kCharacter[i], 0);
        wr32(LevelStatus::kName[i], 0);
        wr32(LevelStatus::kHealth[i], 0);
        wr32(LevelStatus::kMaxHealth[i], 0);
    }
    wr8(LevelStatus::kListChanged, 0);
    wr32(LevelStatus::kHeroWord, 0xFFFFFFFF);
    result(0);
}

// (name, character): into the first free entry, unmarked; nothing when the
// character is already in use or the list is full.
void sub_000D2E80() {
    const uint32_t name = vavodo_arg(0), character = vavodo_arg(1);
    for (uint32_t i = 0; i < LevelStatus::kEntries; i++) {
        if (rd8(LevelStatus::kInUse[i]) == 0) {
            wr32(LevelStatus::kCharacter[i], character);
            wr32(LevelStatus::kName[i], name);
            break;
        }
        if (rd32(LevelStatus::kCharacter[i]) == character) break;
    }
    vavodo_ret();
}

// (i): eax the name of entry i, 0 past the list.
void sub_000D2FA0() { entry_word(LevelStatus::kName, 0); }

// (i): eax the current health of entry i, -1 past the list.
void sub_000D3010() { entry_word(LevelStatus::kHealth, 0xFFFFFFFF); }

// (i): eax the maximum health of entry i, -1 past the list.
void sub_000D3080() { entry_word(LevelStatus::kMaxHealth, 0xFFFFFFFF); }

// (show, character): marks the character's entry; a cleared mark removes
// it and moves the entries in use after it down.
void sub_000D30F0() {
    const uint8_t show = static_cast<uint8_t>(vavodo_arg(0));
    const uint32_t character = vavodo_arg(1);
    uint32_t k = 0;
    while (k < LevelStatus::kEntries && rd32(LevelStatus::kCharacter[k]) != character) k++;
    if (k < LevelStatus::kEntries) {
        wr8(LevelStatus::kInUse[k], show);
        if (show == 0) {
            wr32(LevelStatus::kCharacter[k], 0);
            bool moved = false;
            for (; k + 1 < LevelStatus::kEntries && rd8(LevelStatus::kInUse[k + 1]) != 0; k++) {
                wr32(LevelStatus::kCharacter[k], rd32(LevelStatus::kCharacter[k + 1]));
                wr32(LevelStatus::kName[k], rd32(LevelStatus::kName[k + 1]));
                wr8(LevelStatus::kInUse[k], 1);
                wr32(LevelStatus::kCharacter[k + 1], 0);
                wr8(LevelStatus::kInUse[k + 1], 0);
                moved = true;
            }
            if (moved) wr8(LevelStatus::kListChanged, 1);
        }
    }
    vavodo_ret();
}

// (i): al the in-use byte of entry i, 0 past the list.
void sub_000D3440() {
    const uint32_t i = vavodo_arg(0);
    g_eax = i < LevelStatus::kEntries ? rd8(LevelStatus::kInUse[i]) : 0;
    vavodo_ret();
}

// al the list-changed byte, now cleared.
void sub_000D34B0() {
    g_eax = rd8(LevelStatus::kListChanged);
    wr8(LevelStatus::kListChanged, 0);
    vavodo_ret();
}

// eax 0; the tracked list emptied (names and health values stay).
void sub_000D34D0() {
    for (uint32_t i = 0; i < LevelStatus::kEntries; i++) {
        wr8(LevelStatus::kInUse[i], 0);
        wr32(LevelStatus::kCharacter[i], 0);
    }
    result(0);
}

// The per-frame refresh: hero, player, experience, tracked characters, gauge.
void sub_000D3530() {
    vavodo_call(sub_00098EE0, 0x000D3531);
    const uint32_t record = g_eax;
    wr32(LevelStatus::kHeroWord, rd32(record + LevelStatus::kHeroWordField));

    const uint32_t player = rd32(LevelStatus::kPlayer);
    wr32(LevelStatus::kPlayerHealth, health(player, LevelStatus::kHealthSlot, 0x000D3532));
    wr32(LevelStatus::kPlayerMaxHealth, health(player, LevelStatus::kMaxHealthSlot, 0x000D3533));
    wr32(LevelStatus::kPlayerValueA, static_cast<uint32_t>(static_cast<int16_t>(rd16(player + 0x304))));
    wr32(LevelStatus::kPlayerValueB, static_cast<uint32_t>(static_cast<int16_t>(rd16(player + 0x306))));

    wr32(LevelStatus::kUpgradePoints, level_experience(record, 0x000D3534) + rd32(record + HeroProgress::kBankedPoints));
    wr32(LevelStatus::kRefreshed, 100000);
    wr32(LevelStatus::kExperienceTotal, level_experience(record, 0x000D3535) + rd32(record + LevelStatus::kHeroBankedTotal));

    for (uint32_t i = 0; i < LevelStatus::kEntries; i++) {
        if (rd8(LevelStatus::kInUse[i]) == 0) continue;
        const uint32_t character = rd32(LevelStatus::kCharacter[i]);
        wr32(LevelStatus::kHealth[i], health(character, LevelStatus::kHealthSlot, 0x000D3536));
        wr32(LevelStatus::kMaxHealth[i], health(character, LevelStatus::kMaxHealthSlot, 0x000D3537));
    }

    const uint32_t first = rd32(LevelStatus::kGauge[0]);
    if (first != 0) {
        uint32_t sum = health(first, LevelStatus::kHealthSlot, 0x000D3538);
        uint32_t max = health(first, LevelStatus::kMaxHealthSlot, 0x000D3539);
        for (uint32_t k = 1; k < 3; k++) {
            const uint32_t other = rd32(LevelStatus::kGauge[k]);
            if (other == 0) continue;
            sum += health(other, LevelStatus::kHealthSlot, 0x000D3538 + 2 * k);
            max += health(other, LevelStatus::kMaxHealthSlot, 0x000D3539 + 2 * k);
        }
        wr32(LevelStatus::kGaugeHealth, sum);
        wr32(LevelStatus::kGaugeMaxHealth, max);
    }
    vavodo_ret();
}
