// Projectile ownership and the projectile code marks: the launch pre-hook,
// the marks of the translated projectile routines and the flight step in
// the owner's context.
#include "mods/coop_combat/projectile_marks.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "mods/coop/coop_context.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/coop_combat/slot_blocks.h"
#include "mods/versus/vs_modes.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

namespace {

// Character fields: facing x, y and position x, y, z.
constexpr uint32_t kFacing = 0x70, kPosition = 0xF0;
constexpr uint32_t kCharacterBytes = kPosition + 12;
// The projectile's owner, the character that fired it.
constexpr uint32_t kOwner = 0x11C;
// The weapon-test list: nine words.
constexpr uint32_t kWeaponTests = 0x0043B0E8;
constexpr int kWeaponTestWords = 9;

bool set(const char* name) { return mk_getenv(name) != nullptr; }
bool clone_mode() { return coop_mode() == 3; }

// --- the launch pre-hook ----------------------------------------------------------

COOP_PP(uint32_t, s_buf, 0);  // four 16-byte start records: the slot's block of the run
COOP_PP(uint32_t, s_k, 0);    // the next record: k mod 4
COOP_PP(int, s_launch_lines, 0);
COOP_PP(int, s_moved_lines, 0);

struct vec4 {
    float x = 0, y = 0, z = 0, w = 0;
};

// A launch argument's vector as the launch line prints it: zeros for one
// that is absent or does not lie in guest memory.
vec4 logged_vector(uint32_t p, uint32_t floats) {
    vec4 v;
    if (p < 0x10001u || !coop_span_ok(p, 4 * floats)) return v;
    v.x = rdf(p);
    v.y = rdf(p + 4);
    v.z = rdf(p + 8);
    if (floats == 4) v.w = rdf(p + 12);
    return v;
}

vec4 position_of(uint32_t c) {
    vec4 v;
    if (!coop_span_ok(c, kCharacterBytes)) return v;
    v.x = rdf(c + kPosition);
    v.y = rdf(c + kPosition + 4);
    v.z = rdf(c + kPosition + 8);
    return v;
}

void launch_line(uint32_t esp, uint32_t shooter) {
    if (s_launch_lines >= 40) return;
    s_launch_lines++;
    const vec4 p = position_of(shooter), start = logged_vector(rd32(esp + 4), 3),
               aim = logged_vector(rd32(esp + 8), 3), third = logged_vector(rd32(esp + 12), 4),
               p1 = position_of(coop_first_char);
    const char* who = shooter == coop_p2 ? " (P2)" : shooter == coop_first_char ? " (P1)" : "";
    mk_dbg("[LAUNCH] by %08X%s at %.1f %.1f %.1f | start %.1f %.1f %.1f | aim %.1f %.1f %.1f | third %.2f %.2f "
           "%.2f %.2f | id %u, +14 %08X | P1 at %.1f %.1f %.1f\n",
           shooter, who, p.x, p.y, p.z, start.x, start.y, start.z, aim.x, aim.y, aim.z, third.x, third.y, third.z,
           third.w, rd32(esp + 16), rd32(esp + 20), p1.x, p1.y, p1.z);
}

// The direction of a moved start: toward the aim point, else along the
// third vector, else along the shooter's facing; unit length, or (0, 0)
// when too short to tell.
void shot_direction(uint32_t esp, uint32_t shooter, float px, float py, float& dx, float& dy) {
    const uint32_t aim = rd32(esp + 8), third = rd32(esp + 12);
    const bool has_aim = coop_span_ok(aim, 12);
    const float ax = has_aim ? rdf(aim) : 0.0f, ay = has_aim ? rdf(aim + 4) : 0.0f;
    if (ax != 0.0f || ay != 0.0f) {  // a NaN counts as given
        dx = ax - px;
        dy = ay - py;
    } else if (coop_span_ok(third, 16)) {
        dx = rdf(third);
        dy = rdf(third + 4);
    } else {
        dx = rdf(shooter + kFacing);
        dy = rdf(shooter + kFacing + 4);
    }
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length > 0.001f) {
        dx /= length;
        dy /= length;
    } else {
        dx = dy = 0.0f;
    }
}

// --- the marks --------------------------------------------------------------------

// A routine's bit set while it runs; both words back as they were after it,
// whatever it did to them, so nested routines unwind.
class proj_mark_scope {
public:
    explicit proj_mark_scope(uint32_t bit, bool sets_current = false)
        : mark_(coop_proj_mark), current_(coop_proj_cur) {
        coop_proj_mark |= bit;
        if (sets_current) coop_proj_cur = g_ecx;
    }
    ~proj_mark_scope() {
        coop_proj_mark = mark_;
        coop_proj_cur = current_;
    }
    proj_mark_scope(const proj_mark_scope&) = delete;
    proj_mark_scope& operator=(const proj_mark_scope&) = delete;

private:
    uint32_t mark_, current_;
};

template <uint32_t Bit, void (*Body)(), bool SetsCurrent = false>
void marked() {
    proj_mark_scope mark(Bit, SetsCurrent);
    Body();
}

// --- the flight step ----------------------------------------------------------------

COOP_PP(int, s_context_lines, 0);

// The first object on the weapon-test list, 0 when the list is empty.
uint32_t first_tested() {
    for (int i = 0; i < kWeaponTestWords; i++)
        if (const uint32_t w = rd32(kWeaponTests + 4 * i)) return w;
    return 0;
}

// The slot of the owner of a projectile: -1 for none (player 1's, or not
// looked up in versus or with the switch).
int owner_slot(uint32_t owner) {
    if (owner == coop_first_char) return -1;
    if (mk_vs_on() || set("MK_COOP_NOPXPROJLIST")) return -1;
    return coop_slot_of(owner);
}

// The flight step around `Body`, the game's own step (the override's body).
template <void (*Body)()>
void flight_step() {
    const uint32_t projectile = g_ecx;
    if (!clone_mode() || !coop_span_ok(coop_p2, 4) || (coop_depth & 1) != 0 ||
        !coop_span_ok(projectile, kOwner + 4) || set("MK_COOP_NOP2PROJLIST")) {
        Body();
        return;
    }
    const uint32_t owner = rd32(projectile + kOwner);
    const int slot = owner == 0 ? -1 : owner_slot(owner);
    const uint32_t tested = first_tested();
    if (owner == 0 || !(owner == coop_p2 || owner == coop_twin || slot >= 0) || tested == 0) {
        Body();
        return;
    }
    const int previous = slot >= 0 && slot != coop_slot_cur ? coop_slot_cur : -1;
    if (previous >= 0) coop_slot_set(slot);
    const bool entered = coop_enter_ctx_in() != 0;
    if (!entered && previous >= 0) coop_slot_set(previous);
    // A full slot stack takes no marker: the slot is then given back here
    // rather than by a pop that would take another caller's marker.
    const bool pushed = entered && coop_slot_sp < 8;
    if (pushed) coop_slot_push(previous);
    if (entered && s_context_lines < 8) {
        s_context_lines++;
        mk_dbg("[COOPPROJ] player %d's projectile %08X stepped in his context: %08X '%s' on the weapon-test list\n",
               coop_slot_cur + 2, projectile, tested, coop_nm(tested));
    }
    Body();
    if (pushed) {
        mk_coop_leave();
    } else if (entered) {
        coop_leave_in();
        if (previous >= 0) coop_slot_set(previous);
    }
}

}  // namespace

void coop_launch_pre(uint32_t esp) {
    if (!coop_span_ok(esp, 28)) return;
    const uint32_t shooter = rd32(esp + 24);
    const bool shooter_ok = coop_span_ok(shooter, kCharacterBytes);
    if (shooter_ok && set("MK_COOP_LAUNCHLOG")) launch_line(esp, shooter);
    if (!clone_mode()) return;
    const uint32_t start = rd32(esp + 4);
    if (!shooter_ok || shooter != coop_p2 || !coop_span_ok(start, 16)) return;
    if (mk_vs_on() || set("MK_COOP_P2GAMESTART")) return;
    const vec4 p = position_of(shooter);
    const char* shot_z = mk_getenv("MK_COOP_P2SHOTZ");
    const float h = shot_z ? static_cast<float>(std::atof(shot_z)) : 3.6f;
    if (s_buf == 0) s_buf = coop_slot_block(COOP_BLOCK_START_RECORDS);
    if (s_buf == 0) return;
    const float sx = rdf(start), sy = rdf(start + 4), sz = rdf(start + 8), sw = rdf(start + 12);
    const float hx = sx - p.x, hy = sy - p.y;
    if (hx * hx + hy * hy <= 36.0f && std::fabs(sz - p.z) <= 12.0f) return;
    float dx, dy;
    shot_direction(esp, shooter, p.x, p.y, dx, dy);
    const uint32_t record = s_buf + 16 * (s_k % 4);
    s_k++;
    const float rx = p.x + 0.5f * dx, ry = p.y + 0.5f * dy, rz = p.z + h;
    wrf(record, rx);
    wrf(record + 4, ry);
    wrf(record + 8, rz);
    wrf(record + 12, sw);
    wr32(esp + 4, record);
    if (set("MK_COOP_LAUNCHLOG") && s_moved_lines < 20) {
        s_moved_lines++;
        mk_dbg("[LAUNCH] P2's shot: from %.1f %.1f %.1f (the game's %.1f %.1f %.1f)\n", rx, ry, rz, sx, sy, sz);
    }
}

// The projectile update (its projectile is the current one), the world
// routine, and the type handlers.
void sub_000DB150() { marked<0x001, sub_000DB150_gen, true>(); }
void sub_000DE630() { marked<0x002, sub_000DE630_gen>(); }
void sub_000D6B40() { marked<0x008, sub_000D6B40_gen>(); }
void sub_000D6530() { marked<0x010, sub_000D6530_gen>(); }
void sub_000D62F0() { marked<0x020, sub_000D62F0_gen>(); }
void sub_000D5820() { marked<0x040, sub_000D5820_gen>(); }
void sub_000D50D0() { marked<0x080, sub_000D50D0_gen>(); }
void sub_000D5960() { marked<0x100, sub_000D5960_gen>(); }

// The flight step, marked around everything it does.
void sub_000DAD20() { marked<0x004, flight_step<sub_000DAD20_gen>>(); }
