// What the current hero's upgrades make of the player's attacks: the hit
// effect's colour, the damage multipliers, the hit kinds, the knock-down
// value, the weapon's effect ids and grade, and the start of a weapon
// effect in one of the player's seven effect slots. Every test asks afresh
// for the current hero and his upgrade record.
#include <cstddef>

#include "guest/characters/character.h"
#include "guest/characters/player_state.h"
#include "guest/weapons/effect_object.h"
#include "runtime/vavodo.h"

using namespace player_state;

namespace {
constexpr uint32_t kMultiplierSwitch = 0x0043B191, kMultiplierOff = 0x0043B158, kDoubling = 0x0043B214;
constexpr uint32_t kTypeMultiplier = 0x140;  // f32 of a data table B record
constexpr uint32_t kK9C = 0x0018AC9C, kK590 = 0x00170590, kK584 = 0x00170584, kK38 = 0x0018AC38;
constexpr uint32_t kMinusOneBits = 0xBF800000, kOneBits = 0x3F800000;

uint32_t hero(uint32_t ra) {
    vavodo_call(sub_000D2310, ra);
    return g_eax;
}

// The current hero owns upgrade u: a fresh hero, record and test.
bool owns(uint32_t u, uint32_t ra) {
    vavodo_call_cdecl(sub_000D2710, ra, {hero(ra)});
    g_ecx = g_eax;
    vavodo_call_args(sub_0009CAB0, ra + 1, {u});
    return static_cast<uint8_t>(g_eax) != 0;
}

// The same through the upgrade query routine.
bool asks(uint32_t u, uint32_t ra) {
    vavodo_call_cdecl(sub_00099A90, ra, {u});
    return static_cast<uint8_t>(g_eax) != 0;
}

// The first of the rows' upgrades the hero owns gives its value.
struct Row {
    uint32_t upgrade;
    int32_t value;
};
template <size_t N>
int32_t first_owned(const Row (&rows)[N], int32_t none, bool via_query, uint32_t ra) {
    for (const Row& r : rows) {
        if (via_query ? asks(r.upgrade, ra) : owns(r.upgrade, ra)) return r.value;
    }
    return none;
}

void colour(const float (&c)[4]) {
    for (uint32_t i = 0; i < 4; i++) wrf(vavodo_arg(i), c[i]);
}

// The multiplier scaled by the character type's factor and the doubling.
void multiplier_result(double value, uint32_t ra) {
    if (rd8(kMultiplierSwitch) != 0 && rd8(kMultiplierOff) == 0) {
        vavodo_call_cdecl(sub_0006CAB0, ra, {rd32(rd32(kPlayer) + character::kTypeId)});
        if (g_eax != 0) value *= static_cast<double>(rdf(g_eax + kTypeMultiplier));
    }
    if (rd8(kDoubling) != 0) value *= 2.0;
    vavodo_fpush(static_cast<double>(vavodo_f32(value)));
    vavodo_ret();
}

void result_eax(int32_t v) {
    g_eax = static_cast<uint32_t>(v);
    vavodo_ret();
}
}  // namespace

// (upgrade index): al 1 when the current hero owns it; the caller pops.
void sub_00099A90() {
    const uint32_t u = vavodo_arg(0);
    vavodo_call_cdecl(sub_000D2710, 0x00099A92, {hero(0x00099A91)});
    g_ecx = g_eax;
    vavodo_call_args(sub_0009CAB0, 0x00099A93, {u});
    vavodo_ret();
}

// (c0, c1, c2, c3 out): the colour of attack kind 0; al the last test;
// the caller pops.
void sub_0009B4D0() {
    colour({0.5f, 0.5f, 0.5f, 0.3f});
    const uint32_t h = hero(0x0009B4D1);
    bool owned = false;
    if (h == 1 || h == 4 || h == 3) {
        if ((owned = asks(15, 0x0009B4D2))) {
            colour({1.0f, 0.5f, 0.5f, 0.3f});
        } else if ((owned = asks(14, 0x0009B4D2))) {
            colour({0.5f, 0.5f, 1.0f, 0.3f});
        } else if ((owned = asks(13, 0x0009B4D2))) {
            if (h == 3) {
                colour({1.0f, 0.5f, 0.0f, 0.3f});
            } else {
                colour({0.5f, 1.0f, 0.5f, 0.3f});
            }
        }
    } else if (h == 2) {
        if ((owned = asks(14, 0x0009B4D2))) {
            colour({0.5f, 0.5f, 1.0f, 0.3f});
        } else if ((owned = asks(13, 0x0009B4D2))) {
            colour({0.7f, 0.7f, 0.7f, 0.3f});
        }
    }
    g_eax = owned ? 1 : 0;
    vavodo_ret();
}

// (c0..c3 out): the colour of attack kind 1; al the test; the caller pops.
void sub_0009B6A0() {
    colour({0.5f, 0.5f, 0.5f, 0.3f});
    const uint32_t h = hero(0x0009B6A1);
    const bool owned = (h == 1 || h == 4) && owns(37, 0x0009B6A2);
    if (owned) colour({1.0f, 1.0f, 0.3f, 0.2f});
    g_eax = owned ? 1 : 0;
    vavodo_ret();
}

// (c0..c3 out): the colour of attack kind 2; al the test; the caller pops.
void sub_0009B720() {
    colour({0.5f, 0.5f, 0.5f, 0.3f});
    const bool owned = hero(0x0009B721) == 3 && owns(38, 0x0009B722);
    if (owned) colour({1.0f, 1.0f, 0.3f, 0.2f});
    g_eax = owned ? 1 : 0;
    vavodo_ret();
}

// (): x87 the damage multiplier of attack kind 0; pops 0.
void sub_0009B790() {
    const uint32_t h = hero(0x0009B791);
    double value;
    if (h != 2 && owns(15, 0x0009B792)) value = rdf(kK9C);
    else if (owns(14, 0x0009B792)) value = rdf(kK590);
    else value = rdf(kK38);
    multiplier_result(value, 0x0009B794);
}

// (): x87 the damage multiplier of attack kind 1; pops 0.
void sub_0009B830() {
    const uint32_t h = hero(0x0009B831);
    multiplier_result((h == 1 || h == 4) && owns(37, 0x0009B832) ? 1.5 : 1.0, 0x0009B834);
}

// (): x87 the damage multiplier of attack kind 2; pops 0.
void sub_0009B8C0() {
    multiplier_result(hero(0x0009B8C1) == 3 && owns(38, 0x0009B8C2) ? 1.5 : 1.0, 0x0009B8C4);
}

// (hit kind k): eax 7 for a hero other than 2 owning upgrade 15, else k;
// the caller pops.
void sub_0009BA50() {
    const uint32_t k = vavodo_arg(0);
    result_eax(hero(0x0009BA51) != 2 && owns(15, 0x0009BA52) ? 7 : static_cast<int32_t>(k));
}

// (): x87 the knock-down attack value; pops 0.
void sub_0009BA80() {
    hero(0x0009BA81);
    double value;
    if (owns(12, 0x0009BA82)) value = rdf(kK590);
    else if (owns(11, 0x0009BA82)) value = rdf(kK584);
    else value = rdf(kK38);
    vavodo_fpush(value);
    vavodo_ret();
}

// (): eax the hit kind of the player's arrows; pops 0.
void sub_0009BAD0() {
    static const Row rows[] = {{20, 12}, {19, 7}};
    result_eax(hero(0x0009BAD1) == 2 ? first_owned(rows, 5, false, 0x0009BAD2) : 5);
}

// (): eax weapon effect A, -1 for none; pops 0.
void sub_0009B950() {
    static const Row a14[] = {{15, 233}, {14, 145}}, a3[] = {{15, 290}, {14, 288}}, a2[] = {{14, 292}};
    const uint32_t h = hero(0x0009B951);
    int32_t id = -1;
    if (h == 1 || h == 4) id = first_owned(a14, 231, false, 0x0009B952);
    else if (h == 3) id = first_owned(a3, 247, false, 0x0009B952);
    else if (h == 2) id = first_owned(a2, 232, false, 0x0009B952);
    result_eax(id);
}

// (): eax weapon effect B, -1 for none; pops 0.
void sub_0009BB30() {
    static const Row a14[] = {{15, 236}, {14, 183}}, a3[] = {{15, 291}, {14, 289}}, a2[] = {{14, 293}};
    const uint32_t h = hero(0x0009BB31);
    int32_t id = -1;
    if (h == 1 || h == 4) id = first_owned(a14, 234, false, 0x0009BB32);
    else if (h == 3) id = first_owned(a3, 254, false, 0x0009BB32);
    else if (h == 2) id = first_owned(a2, 235, false, 0x0009BB32);
    result_eax(id);
}

// (): eax weapon effect C, -1 for none; pops 0.
void sub_0009BC30() {
    static const Row a14[] = {{18, 308}, {17, 263}}, a3[] = {{18, 310}, {17, 265}},
                     a2[] = {{20, 251}, {19, 269}, {18, 308}, {17, 250}};
    const uint32_t h = hero(0x0009BC31);
    int32_t id = -1;
    if (h == 1 || h == 4) id = first_owned(a14, -1, true, 0x0009BC32);
    else if (h == 3) id = first_owned(a3, -1, true, 0x0009BC32);
    else if (h == 2) id = first_owned(a2, -1, true, 0x0009BC32);
    result_eax(id);
}

// (): eax the weapon grade, -1 for none; pops 0.
void sub_0009BD60() {
    static const Row a14[] = {{18, 15}, {17, 14}}, a3[] = {{18, 18}, {17, 17}},
                     a2[] = {{20, 23}, {19, 22}, {18, 21}, {17, 20}};
    const uint32_t h = hero(0x0009BD61);
    int32_t grade = -1;
    if (h == 1 || h == 4) grade = first_owned(a14, 13, true, 0x0009BD62);
    else if (h == 3) grade = first_owned(a3, 16, true, 0x0009BD62);
    else if (h == 2) grade = first_owned(a2, 19, true, 0x0009BD62);
    result_eax(grade);
}

// (slot, effect id or -1/-2/-3 for effects A/B/C, attach argument): the
// weapon effect started at the player in the slot, its matrix the
// identity, attached at the body's key for the argument; al 1 started, 0
// not; the caller pops.
void sub_0009BEA0() {
    const uint32_t slot = vavodo_arg(0), attach = vavodo_arg(2);
    int32_t id = static_cast<int32_t>(vavodo_arg(1));
    if (slot >= kEffectSlots) {
        result_eax(0);
        return;
    }
    if (rd32(kEffectIds + 4 * slot) != 0) vavodo_call_cdecl(sub_000987F0, 0x0009BEA1, {slot, 0});
    if (id == -1 || id == -2 || id == -3) {
        vavodo_call(id == -1 ? sub_0009B950 : (id == -2 ? sub_0009BB30 : sub_0009BC30), 0x0009BEA2);
        id = static_cast<int32_t>(g_eax);
    }
    if (id < 0) {
        result_eax(0);
        return;
    }
    const uint32_t player = rd32(kPlayer);
    const uint32_t mark = g_esp;
    const uint32_t up = vavodo_locals(16 + game_object::kMatrixBytes, 4), matrix = up + 16;
    wr32(up, 0);
    wr32(up + 4, 0);
    wr32(up + 8, 0);
    wr32(up + 12, kOneBits);
    vavodo_call_cdecl(sub_0008E470, 0x0009BEA3,
                      {static_cast<uint32_t>(id), player + game_object::kPosition, up, kMinusOneBits});
    const uint32_t handle = g_eax;
    wr32(kEffectIds + 4 * slot, handle);
    uint32_t object = 0;
    if (handle != 0) {
        vavodo_call_cdecl(sub_0008E190, 0x0009BEA4, {handle});
        if (g_eax != 0) object = rd32(g_eax + effect_object::node::kObject);
        wr32(kEffectObjects + 4 * slot, object);
    }
    if (object == 0) {
        vavodo_locals_release(mark);
        result_eax(0);
        return;
    }
    g_ecx = matrix;
    vavodo_call(sub_0001FED0, 0x0009BEA5);
    for (uint32_t i = 0; i < game_object::kMatrixBytes; i += 4)
        wr32(object + effect_object::kOffsetMatrix + i, rd32(matrix + i));
    g_ecx = rd32(player + character::kBody);
    vavodo_call_args(sub_00026290, 0x0009BEA6, {attach});
    const uint32_t key = g_eax;
    g_ecx = player;
    vavodo_call_args(sub_00086030, 0x0009BEA7, {object, key});
    vavodo_locals_release(mark);
    result_eax(1);
}
