// Contacts between characters in combat: the store of a character's
// alternative contact position, and the step that pushes two touching
// characters apart by their radii, weighted by their masses.
#include <cmath>

#include "guest/actors/actor_layout.h"
#include "runtime/vavodo.h"

using namespace actors;

namespace {

constexpr uint32_t kContactPosition = 0x540, kRadius = 0x2AC;
constexpr uint32_t kPushed = 0x08;  // of the flag word: pushed once, immovable until cleared
// Addresses of floats in the game image, read at each push, unlike the field offsets above.
constexpr uint32_t kMargin = 0x0017429C, kShare = 0x0017AFE0;
constexpr uint32_t kSetPositionSlot = 0x28;

// Only the low byte of eax is the answer; the upper three bytes are masked off.
bool special_contact(uint32_t c, uint32_t return_address) {
    vavodo_call_cdecl(sub_00086BE0, return_address, {c});
    return (g_eax & 0xFF) != 0;
}

// The callee leaves its result in st0 and the pop here takes it off again. The push step reads a
// negative mass as immovable.
double mass(uint32_t c, uint32_t return_address) {
    g_ecx = c;
    vavodo_call(sub_000DD500, return_address);
    return vavodo_fpop();
}

void set_position(uint32_t c, float x, float y, float z, uint32_t return_address) {
    vavodo_vcall_args(c, kSetPositionSlot, return_address, {vavodo_bits(x), vavodo_bits(y), vavodo_bits(z)});
}

// Only Y is marked, so the flag counts when the same character comes up as Y again, not when it
// comes up as X.
void mark_pushed(uint32_t y, uint32_t list, uint32_t return_address) {
    wr32(y + game_object::kFlags, rd32(y + game_object::kFlags) | kPushed);
    g_ecx = list;
    vavodo_call_args(sub_000C77E0, return_address, {y});
}

}  // namespace

// ecx the character; (x, y, z, w): its alternative contact position.
void sub_000B9110() {
    // Copied as raw words, so the floats keep their exact bits.
    for (uint32_t i = 0; i < 4; i++) wr32(g_ecx + kContactPosition + 4 * i, vavodo_arg(i));
    vavodo_ret(16);
}

// edi character X, esi character Y; (contact list), the caller removes it.
void sub_000B9140() {
    const uint32_t x = g_edi, y = g_esi, list = vavodo_arg(0);
    const uint32_t mark = g_esp;
    const uint32_t d = vavodo_locals(48, 16), vx = d + 16, vy = d + 32;
    // The alternative position affects the measured distance only. The push direction comes from
    // the ordinary positions in every case, since px and py already equal them when neither
    // character is special.
    const bool sx = special_contact(x, 0x000B9141), sy = special_contact(y, 0x000B9142);
    const uint32_t px = x + (sx ? kContactPosition : game_object::kPosition);
    const uint32_t py = y + (sy ? kContactPosition : game_object::kPosition);
    const double dx = static_cast<double>(rdf(px)) - rdf(py), dy = static_cast<double>(rdf(px + 4)) - rdf(py + 4);
    const double distance = std::sqrt(dx * dx + dy * dy);
    const float zero = rdf(kZeroConstant);
    // Overlap in the horizontal plane: with radii 0.5 and 0.4, a margin of 0.1 and a distance of
    // 0.7 it is 0.3. The sign is dropped next, so the push follows its size alone.
    float o = vavodo_f32(static_cast<double>(rdf(kMargin)) + rdf(x + kRadius) + rdf(y + kRadius) - distance);
    if (o < zero) o = -o;
    const uint32_t from = (sx || sy) ? x + game_object::kPosition : px,
                   to = (sx || sy) ? y + game_object::kPosition : py;
    for (uint32_t i = 0; i < 16; i += 4) wrf(d + i, vavodo_f32(static_cast<double>(rdf(from + i)) - rdf(to + i)));
    vavodo_call_args(sub_000FF043, 0x000B9143, {d, d});
    const double s = vavodo_f32(static_cast<double>(rdf(kShare)) * o);
    wrf(d, vavodo_f32(rdf(d) * s));
    wrf(d + 4, vavodo_f32(rdf(d + 4) * s));
    // Height is replaced by zero, so the push stays horizontal even between characters at
    // different heights.
    wrf(d + 8, vavodo_f32(zero * s));
    wrf(d + 12, vavodo_f32(rdf(d + 12) * s));
    const uint32_t xp = x + game_object::kPosition, yp = y + game_object::kPosition;
    const double my = mass(y, 0x000B9144);
    // An immovable or already pushed Y leaves the whole push to X, and X's mass is then not asked
    // for.
    if (my < 0.0 || (rd32(y + game_object::kFlags) & kPushed)) {
        set_position(x, vavodo_f32(static_cast<double>(rdf(xp)) + rdf(d)),
                     vavodo_f32(static_cast<double>(rdf(xp + 4)) + rdf(d + 4)),
                     vavodo_f32(static_cast<double>(rdf(xp + 8)) + rdf(d + 8)), 0x000B9145);
    } else if (const double mx = mass(x, 0x000B9146); mx < 0.0) {
        set_position(y, vavodo_f32(static_cast<double>(rdf(yp)) - rdf(d)),
                     vavodo_f32(static_cast<double>(rdf(yp + 4)) - rdf(d + 4)),
                     vavodo_f32(static_cast<double>(rdf(yp + 8)) - rdf(d + 8)), 0x000B9147);
        mark_pushed(y, list, 0x000B9148);
    } else {
        // The push shared by mass: X takes mY / t of it, Y the rest the
        // other way.
        const float t = vavodo_f32(my + mx);
        // With mX = 1 and mY = 3, t is 4: X moves by 3/4 of d and Y by 1/4 against it, so the
        // heavier one moves less.
        g_ecx = d;
        vavodo_call_args(sub_0001D770, 0x000B9149, {vx, vavodo_bits(vavodo_f32(my))});
        g_ecx = vx;
        vavodo_call_args(sub_0001D7B0, 0x000B914A, {vx, vavodo_bits(t)});
        g_ecx = d;
        vavodo_call_args(sub_0001D770, 0x000B914B, {vy, vavodo_bits(vavodo_f32(-mx))});
        g_ecx = vy;
        vavodo_call_args(sub_0001D7B0, 0x000B914C, {vy, vavodo_bits(t)});
        // Both offsets become absolute positions before either character is moved.
        for (uint32_t i = 0; i < 16; i += 4) {
            wrf(vy + i, vavodo_f32(static_cast<double>(rdf(yp + i)) + rdf(vy + i)));
            wrf(vx + i, vavodo_f32(static_cast<double>(rdf(xp + i)) + rdf(vx + i)));
        }
        g_ecx = y;
        vavodo_call_args(sub_000181C0, 0x000B914D, {vy});
        g_ecx = x;
        vavodo_call_args(sub_000181C0, 0x000B914E, {vx});
        mark_pushed(y, list, 0x000B914F);
    }
    vavodo_locals_release(mark);
    g_edi = x;
    vavodo_ret();
}
