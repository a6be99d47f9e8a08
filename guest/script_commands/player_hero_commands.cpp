// The player and hero commands: attack modes, training steps, the hero's
// progress record, player flags, the looping sound and the object chosen by
// the hero being played. Most act only on the player: any other name, or a
// name that names nothing, leaves them without effect.
#include "guest/script/case_rank.h"
#include "guest/script_commands/command_frame.h"

using namespace script;
using namespace script_commands;

namespace {

const uint32_t g_player_attack_mode = 0x001B11F0;
const uint32_t g_player_script_flag = 0x0043B1D0, g_player_large_mass = 0x0043B1D1;
const uint32_t kHeroTable = 0x000A7038, kHeroEntries = 4, kHeroCases = 3;
const uint32_t kTriggerBegin = 0x000A6F60, kTriggerEnd = 0x000A7038;
const float kDefaultProgress = 0.25f;

// The checks (1 string, and 2 number when `second`), then argument 1
// read and looked up; true when it is the player.
bool names_player(CommandFrame& f, bool second, RowArgs& a) {
    if (!(second ? f.checks(2, {kTagString, kTagNumber}) : f.checks(1, {kTagString}))) return false;
    f.read_row("o", a);
    return a[1] != 0 && a[1] == rd32(g_player_character);
}

// A hero method on the player: (state) 1: object; eax 0.
void player_method(uint32_t handler, vavodo_fn fn) {
    CommandFrame f(handler);
    RowArgs a;
    if (names_player(f, false, a)) f.method(fn, a[1], f.next_ra(), {});
    f.done(0);
}

// A player routine without this: (state) 1: object; eax 0.
void player_routine(uint32_t handler, vavodo_fn fn) {
    CommandFrame f(handler);
    RowArgs a;
    if (names_player(f, false, a)) vavodo_call(fn, f.next_ra());
    f.done(0);
}

// The attack modes: the mode stored first, then the mode's hero method.
void attack_mode(uint32_t handler, uint32_t mode, vavodo_fn fn) {
    CommandFrame f(handler);
    RowArgs a;
    if (names_player(f, false, a)) {
        wr32(g_player_attack_mode, mode);
        if (fn != nullptr) f.method(fn, a[1], f.next_ra(), {});
    }
    f.done(0);
}

// The current hero's progress record; 0 with a line.
uint32_t progress(CommandFrame& f) {
    vavodo_call(sub_00098EE0, f.next_ra());
    if (g_eax == 0) VAVODO_LOG_ONCE("[SCRIPT] no hero progress record\n");
    return g_eax;
}

}  // namespace

// DevAttackOn … KDAttackOn: (state) 1: object.
void sub_000A5AC0_gen() { attack_mode(0x000A5AC0, 0, sub_00098980); }
void sub_000A5B20_gen() { attack_mode(0x000A5B20, 1, sub_0009A140); }
void sub_000A5B80_gen() { attack_mode(0x000A5B80, 2, sub_000989C0); }
void sub_000A5BE0_gen() { attack_mode(0x000A5BE0, 3, nullptr); }
void sub_000A5C30_gen() { attack_mode(0x000A5C30, 4, sub_0009C2F0); }

// (state) 1: name, 2: any: the checks only; eax 0.
void sub_000A6440() {
    CommandFrame f(0x000A6440);
    f.checks(2, {kTagString});
    f.done(0);
}

// IsPlayer: (state) 1: object: pushes 1 for the player, else 0; eax 1.
void sub_000A6850_gen() {
    CommandFrame f(0x000A6850);
    RowArgs a;
    const bool player = names_player(f, false, a);
    f.push_integer(player ? 1 : 0);
    f.done(1);
}

// (state) 1: object: pushes the hero record's value for the player, else
// 0.25; eax 1.
void sub_000A6920() {
    CommandFrame f(0x000A6920);
    RowArgs a;
    float r = kDefaultProgress;
    if (names_player(f, false, a)) {
        const uint32_t record = progress(f);
        if (record != 0) {
            f.method(sub_0009D490, record, f.next_ra(), {});
            r = vavodo_f32(vavodo_fpop());
        }
    }
    f.push_number(r);
    f.done(1);
}

// AwardRangerPoints: (state) 1: int: points for the current hero; eax 0.
void sub_000A69D0_gen() {
    CommandFrame f(0x000A69D0);
    RowArgs a;
    if (f.row("i", a)) {
        const uint32_t record = progress(f);
        if (record != 0) f.method(sub_0009DDE0, record, f.next_ra(), {a[1]});
    }
    f.done(0);
}

// (state) 1: object, 2: number: the character's value with kind 3; eax 0.
void sub_000A6DD0() {
    CommandFrame f(0x000A6DD0);
    RowArgs a;
    if (f.row("ox", a) && f.found("o", a)) f.method(sub_000840C0, a[1], f.next_ra(), {a[2], 3});
    f.done(0);
}

// (state) 1: object: the player's looping sound restarted or marked.
void sub_000A7260() { player_routine(0x000A7260, sub_000C3F20); }
void sub_000A72B0() { player_routine(0x000A72B0, sub_000C3700); }

// (state) 1: object, 2: flag: the player's script flag; argument 2 is read
// only for the player; eax 0.
void sub_000A7300() {
    CommandFrame f(0x000A7300);
    RowArgs a;
    if (names_player(f, true, a)) wr8(g_player_script_flag, f.arg_flag(2));
    f.done(0);
}

// The training commands: (state) 1: object.
void sub_000A74E0() { player_method(0x000A74E0, sub_00099EF0); }
void sub_000A7530() { player_method(0x000A7530, sub_0009A130); }
void sub_000A7580_gen() { player_method(0x000A7580, sub_00098AF0); }
void sub_000A75D0() { player_method(0x000A75D0, sub_00099FE0); }
void sub_000A7620() { player_method(0x000A7620, sub_00098A20); }
void sub_000A7670() { player_method(0x000A7670, sub_00098A90); }
void sub_000A76C0() { player_method(0x000A76C0, sub_0009A120); }
void sub_000A7710() { player_method(0x000A7710, sub_0009A5F0); }

// PlayerLargeMass: (state) 1: object, 2: int: the player's large-mass
// byte, 1 when the integer is not 0; eax 0.
void sub_000A7760_gen() {
    CommandFrame f(0x000A7760);
    RowArgs a;
    if (names_player(f, true, a)) wr8(g_player_large_mass, f.arg_int(2) != 0 ? 1 : 0);
    f.done(0);
}

// HeroSpecificTrigger: (state) 1, 2, 3: names, 4: int: the name the hero's
// table entry picks triggered with n; a hero outside 1 … 4 picks none;
// eax 0.
void sub_000A6F60_gen() {
    CommandFrame f(0x000A6F60);
    if (f.checks(4, {kTagString, kTagString, kTagString, kTagNumber})) {
        vavodo_call(sub_000D2310, f.next_ra());
        const uint32_t hero = g_eax - 1;
        if (hero >= kHeroEntries) {
            VAVODO_LOG_ONCE("[SCRIPT] sub_000A6F60: hero %d has no name\n", static_cast<int32_t>(g_eax));
            f.done(0);
            return;
        }
        const uint32_t word = rd32(kHeroTable + 4 * hero);
        const int32_t block = case_rank(kHeroTable, kHeroEntries, word, kTriggerBegin, kTriggerEnd, kHeroCases);
        if (block < 0) {
            if (word < kTriggerBegin || word >= kTriggerEnd) {
                vavodo_ijump(word);
                return;
            }
            f.done(0);
            return;
        }
        const uint32_t text = f.arg_text(static_cast<uint32_t>(block) + 1);
        const int32_t n = f.arg_int(4);
        const uint32_t o = f.lookup(text, f.next_ra());
        if (o == 0) f.no_object(text);
        else f.method(sub_000C7100, g_message_queue, f.next_ra(), {o, static_cast<uint32_t>(n)});
    }
    f.done(0);
}
