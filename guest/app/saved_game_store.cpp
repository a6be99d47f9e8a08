// Moving a game between the progress block and a saved-game slot: loading
// a slot, storing the block into one, the settings bytes, and saving the
// game into a slot on drive U.
#include "guest/app/game_progress.h"
#include "guest/app/saved_games.h"
#include "guest/core/save_manager.h"
#include "runtime/vavodo.h"

using app::GameProgress;
using app::SaveSlot;
using app::SaveTable;

namespace {

const uint32_t kOptionByte = 0x4ACF98;
const uint32_t kControllerIndex = 0x1CB8B4;
const uint32_t kKeptWord = 0x070, kBankedExperience = 0x06C;
const uint32_t kTextUnits = 128;  // the save's 256-byte display text
const uint32_t kLevelTextName = 44;

// Each hero's slot word and the progress field it mirrors.
struct HeroField {
    uint32_t slot_field, hero_field;
};
const HeroField kHeroFields[] = {
    {SaveSlot::kBankedExperience, kBankedExperience},
    {SaveSlot::kBankedPoints, app::HeroProgress::kBankedPoints},
    {SaveSlot::kBankedLevel, app::HeroProgress::kBankedLevel},
    {SaveSlot::kKeptWord, kKeptWord},
};

uint32_t hero_word_of_block(uint32_t h) {
    return GameProgress::kHeroWords + 4 * (h - 1);
}

// A sound setting's float as the runtime truncates it.
uint8_t truncated_setting(vavodo_fn setting, uint32_t ra) {
    vavodo_call(setting, ra);
    vavodo_call(sub_000FF7BC, ra + 1);
    return static_cast<uint8_t>(g_eax);
}

}  // namespace

// (slot): the name flags and the settings bytes from the running game.
void sub_000D0C30() {
    const uint32_t slot = vavodo_arg(0);
    vavodo_call_cdecl(sub_000D2820, 0x000D0C31, {slot});
    wr8(slot + SaveSlot::kFirstSound, truncated_setting(sub_000C3130, 0x000D0C32));
    wr8(slot + SaveSlot::kSecondSound, truncated_setting(sub_000C30E0, 0x000D0C34));
    vavodo_call(sub_000C3590, 0x000D0C36);
    wr8(slot + SaveSlot::kThirdSound, static_cast<uint8_t>(g_eax));
    wr8(slot + SaveSlot::kOption, rd8(kOptionByte));
    vavodo_call_cdecl(sub_0001F870, 0x000D0C37, {rd32(kControllerIndex)});
    wr8(slot + SaveSlot::kFeedback, static_cast<uint8_t>(g_eax));
    wr8(slot + SaveSlot::kProgressFlag, rd8(GameProgress::kFlag));
    wr8(slot + SaveSlot::kDifficulty, rd8(GameProgress::kDifficulty));
    wr8(slot + SaveSlot::kZero, 0);
    vavodo_ret();
}

// (s): slot s into the progress block; the hero byte becomes 1. The
// difficulty, the progress flag and the settings stay as they are.
void sub_000D2000_gen() {
    const uint32_t slot = SaveTable::slot(vavodo_arg(0));
    wr8(GameProgress::kHero, 1);
    wr32(GameProgress::kNameFlagsLow, rd32(slot + SaveSlot::kNameFlags));
    wr32(GameProgress::kNameFlagsHigh, rd32(slot + SaveSlot::kNameFlags + 4));
    for (uint32_t h = 1; h <= SaveSlot::kHeroes; h++) {
        for (uint32_t j = 0; j < SaveSlot::kLevels; j++) {
            wr8(GameProgress::completed(h, j), rd8(slot + SaveSlot::completed(h, j)));
            wr32(GameProgress::record(h, j), rd32(slot + SaveSlot::record(h, j)));
            wr32(GameProgress::record(h, j) + 4, rd32(slot + SaveSlot::record(h, j) + 4));
        }
        wr32(hero_word_of_block(h), rd32(slot + SaveSlot::hero_word(SaveSlot::kHeroWord, h)));
        for (uint32_t u = 0; u < SaveSlot::kUpgradeCount; u++) {
            g_ecx = GameProgress::hero_upgrades(h);
            if (rd8(slot + SaveSlot::upgrade(h, u)) != 0)
                vavodo_call_args(sub_0009CB10, 0x000D2001, {u});
            else
                vavodo_call_args(sub_0009CB30, 0x000D2002, {u});
        }
        const uint32_t hero = GameProgress::hero_progress(h);
        for (const HeroField& f : kHeroFields) wr32(hero + f.hero_field, rd32(slot + SaveSlot::hero_word(f.slot_field, h)));
    }
    vavodo_ret();
}

// (s): the progress block into slot s, which becomes valid.
void sub_000D2130_gen() {
    const uint32_t slot = SaveTable::slot(vavodo_arg(0));
    wr32(slot + SaveSlot::kNameFlags, rd32(GameProgress::kNameFlagsLow));
    wr32(slot + SaveSlot::kNameFlags + 4, rd32(GameProgress::kNameFlagsHigh));
    wr8(slot + SaveSlot::kValid, 1);
    for (uint32_t h = 1; h <= SaveSlot::kHeroes; h++) {
        for (uint32_t j = 0; j < SaveSlot::kLevels; j++) {
            wr8(slot + SaveSlot::completed(h, j), rd8(GameProgress::completed(h, j)));
            wr32(slot + SaveSlot::record(h, j), rd32(GameProgress::record(h, j)));
            wr32(slot + SaveSlot::record(h, j) + 4, rd32(GameProgress::record(h, j) + 4));
        }
        for (uint32_t u = 0; u < SaveSlot::kUpgradeCount; u++) {
            g_ecx = GameProgress::hero_upgrades(h);
            vavodo_call_args(sub_0009CAB0, 0x000D2131, {u});
            wr8(slot + SaveSlot::upgrade(h, u), static_cast<uint8_t>(g_eax));
        }
        const uint32_t hero = GameProgress::hero_progress(h);
        for (const HeroField& f : kHeroFields) wr32(slot + SaveSlot::hero_word(f.slot_field, h), rd32(hero + f.hero_field));
        wr32(slot + SaveSlot::hero_word(SaveSlot::kHeroWord, h), rd32(hero_word_of_block(h)));
    }
    vavodo_ret();
}

// (s): the game saved into slot s on drive U: al the write's answer, 0
// when a new saved game finds no room (an existing one is overwritten).
void sub_000D1500() {
    const uint32_t s = vavodo_arg(0), slot = SaveTable::slot(s);
    vavodo_call(sub_000D1030, 0x000D1501);
    if ((g_eax & 0xFF) == 0 && rd8(slot + SaveSlot::kValid) == 0) {
        g_eax = 0;
        vavodo_ret();
        return;
    }
    if (rd8(SaveTable::kRead) == 0) {
        wr32(SaveTable::kMarker, slot);
        vavodo_call(sub_000D0BD0, 0x000D1502);
    }
    vavodo_call_cdecl(sub_000D2130, 0x000D1503, {s});
    vavodo_call(sub_000E3620, 0x000D1504);
    wr32(slot + SaveSlot::kSaveTime, g_eax);
    wr32(slot + SaveSlot::kSaveTime + 4, g_edx);
    const uint32_t mark = g_esp;
    const uint32_t text = vavodo_locals(2 * kTextUnits, 4);
    wr16(text, 0);
    vavodo_call_cdecl(sub_0007D6B0, 0x000D1505, {s, text});
    vavodo_call_cdecl(sub_000D1210, 0x000D1506, {s});
    const int32_t furthest = static_cast<int32_t>(g_eax);
    const uint32_t index = furthest == 11 || furthest == 12 ? static_cast<uint32_t>(furthest)
                                                             : static_cast<uint32_t>(furthest + 1);
    vavodo_call_cdecl(sub_0007CFD0, 0x000D1507, {index});
    const uint32_t record = g_eax;
    const uint32_t name = record != 0 ? rd32(record + 16) + kLevelTextName : 0;
    on(kLoader, sub_000EF740, 0x000D1508, {text, SaveSlot::kBytes, name});
    vavodo_call_cdecl(sub_000D0C30, 0x000D1509, {slot});
    wr32(kLoader + kLoaderSaveData, slot);
    wr32(kLoader + kLoaderSaveSize, SaveSlot::kBytes);
    on(kLoader, sub_000EFC10, 0x000D150A, {s});
    on(kLoader, sub_000F0180, 0x000D150B);
    const uint32_t written = g_eax & 0xFF;
    vavodo_locals_release(mark);
    g_eax = written;
    vavodo_ret();
}
