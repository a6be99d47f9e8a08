// The level-select hero carousel: turning it by one hero either way.
#include "guest/screens/level_select.h"
#include "guest/screens/level_select_calls.h"
#include "guest/script/case_rank.h"
#include "runtime/vavodo.h"

using namespace screens;

namespace {

using S = LevelSelectScreen;

// The next slot of each case (slots 0..3 in case order) with three and
// with four heroes.
struct TurnRule {
    uint32_t table, code_begin;
    uint8_t three[4], four[4];
    uint8_t direction;
};
constexpr TurnRule kOneWay = {0x000767E8, 0x00076740, {1, 2, 0, 3}, {1, 3, 0, 2}, 1};
constexpr TurnRule kOtherWay = {0x000768A4, 0x00076800, {2, 0, 1, 3}, {2, 0, 3, 1}, 0};

void turn(const TurnRule& rule, uint32_t ra) {
    const uint32_t self = g_ecx;
    const uint32_t heroes = level_select_hero_count(ra);
    const uint32_t slot = rd32(self + S::kHeroSlot);
    if (slot <= 3) {
        const uint32_t word = rd32(rule.table + 4 * slot);
        const int32_t k = script::case_rank(rule.table, 4, word, rule.code_begin, rule.table, 4);
        if (k < 0) {
            vavodo_ijump(word);
            return;
        }
        wr32(self + S::kHeroSlot, heroes == 4 ? rule.four[k] : rule.three[k]);
    }
    wr8(self + S::kTurning, rule.direction);
    vavodo_ret();
}

}  // namespace

// ecx this: the next slot one way, the figures' angles to decrease.
void sub_00076740_gen() { turn(kOneWay, 0x00076741); }

// ecx this: the next slot the other way, the angles to increase.
void sub_00076800_gen() { turn(kOtherWay, 0x00076801); }
