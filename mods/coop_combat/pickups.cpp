// The pickup handler's override and the set-owner method in the owner's
// context.
#include "mods/coop_combat/pickups.h"

#include <cstdint>

#include "mods/coop/coop_context.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_weapon_wrap.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/menus/coop_settings.h"
#include "mods/versus/vs_modes.h"
#include "runtime/env.h"
#include "runtime/guest_args.h"
#include "runtime/guest_call.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"

// Routes pickup messages and weapon owner changes to the right player. A touch first selects the
// toucher's slot, may enter his context, and is then either absorbed by the shared-pickup
// bookkeeping or passed to the game's handler. Absorbed touches use this table, which remembers a
// pickup between its first refill and the touch that finally runs the handler. Slot and context
// are each put back after the work done in them, on the absorbed path too.
coop_pick_entry coop_pick[kCoopPicks];

namespace {

constexpr uint32_t kTouched = 13;
constexpr uint32_t kSenderWord = 0x4;
// The serve word and the flags are adjacent, so one 8-byte check from kServeWord covers both words
// that refill saves and restores.
constexpr uint32_t kPosition = 0xF0, kKind = 0x3D0, kServeWord = 0x3F4, kPickFlags = 0x3F8, kAmmo = 0x304;
constexpr uint32_t kHealth = 0x2FC;
constexpr uint32_t kServesSeveral = 0x2;
constexpr uint32_t kGive = 0x0008F960;
constexpr uint32_t kSetOwner = 0x00097A10;
constexpr uint32_t kSharedWindow = 1499;  // ms: a refill this recent absorbs the touch
constexpr int kDoublePickups = 5;
constexpr int kTouchLines = 40, kPickLines = 100, kOwnerLines = 40;

COOP_PP(int, s_touch_lines, 0);
COOP_PP(int, s_pick_lines, 0);
COOP_PP(int, s_owner_lines, 0);

bool on(const char* name) { return mk_getenv(name) != nullptr; }

// An unreadable field reads as 0, so callers need no check of their own; a sender of 0 then
// matches no player.
uint32_t word(uint32_t p, uint32_t offset) { return coop_read_ok(p, offset, 4) ? rd32(p + offset) : 0; }

int32_t ammo(uint32_t character) {
    return coop_read_ok(character, kAmmo, 2) ? static_cast<int16_t>(rd16(character + kAmmo)) : 0;
}

const char* who(uint32_t sender) {
    if (sender != 0 && sender == coop_p2) return "P2";
    if (sender != 0 && sender == coop_first_char) return "P1";
    return "other";
}

int find_pick(uint32_t p) {
    for (int i = 0; i < coop_npick && i < kCoopPicks; i++)
        if (coop_pick[i].pickup == p) return i;
    return -1;
}

void add_pick(uint32_t p, uint32_t now) {
    // With all 64 entries taken, entry 0 gives way and the rest move down one, leaving index 63
    // for the new pickup.
    if (coop_npick >= kCoopPicks) {
        for (int i = 1; i < kCoopPicks; i++) coop_pick[i - 1] = coop_pick[i];
        coop_npick = kCoopPicks - 1;
    }
    coop_pick[coop_npick++] = {p, now, 0};
}

void drop_pick(int i) {
    // The last entry fills the gap, so indexes and references into the table taken before this
    // call no longer name the same pickup.
    coop_pick[i] = coop_pick[coop_npick - 1];
    coop_npick--;
}

// The give routine with the pickup's serve word cleared, both words kept.
void refill(uint32_t p) {
    // Both words are saved before the give routine runs and written back after it, so the pickup
    // keeps its flags and serve word for the next touch.
    const uint32_t flags = rd32(p + kPickFlags), serve = rd32(p + kServeWord);
    wrf(p + kServeWord, 0.0f);
    mk_gcall(kGive, p, 0, nullptr);
    wr32(p + kPickFlags, flags);
    wr32(p + kServeWord, serve);
}

// The players' ammunition around the message, for the logs.
struct ammo_note {
    int32_t p1 = 0, p2 = 0;
    void take() {
        p1 = ammo(coop_first_char);
        p2 = coop_valid(coop_p2) ? ammo(coop_p2) : 0;
    }
};

// Whether a shared pickup absorbs this touch (the handler then does not
// run); a refill is given here.
bool shared_touch(uint32_t p, uint32_t sender, const ammo_note& before) {
    const uint32_t now = coop_now();
    // g is the number of refills before the handler may run. With three players in mode 3, g is 2:
    // the first touch refills and stores refills 0, a later one passes 0 + 1 < 2 and refills
    // again, and the next fails 1 + 1 < 2 and goes to the handler.
    const int g = coop_mode() == 3 ? mk_coop_nplayers() - 1 : 1;
    const int i = find_pick(p);
    if (i < 0) {
        // Only an unlisted pickup is tested for the flag; without it the touch goes straight to
        // the handler and no entry is made.
        if ((rd8(p + kPickFlags) & kServesSeveral) == 0) return false;
        add_pick(p, now);
        refill(p);
        if (on("MK_COOP_PICKLOG")) {
            ammo_note after;
            after.take();
            mk_dbg("[COOPPICK] pickup %08X: its first touch (by %s) refills and it stays for a second | hp P1 %d, "
                   "P2 %d | ammo P1 %d -> %d, P2 %d -> %d\n",
                   p, who(sender), static_cast<int32_t>(word(coop_first_char, kHealth)),
                   static_cast<int32_t>(word(coop_p2, kHealth)), before.p1, after.p1, before.p2, after.p2);
        }
        return true;
    }
    coop_pick_entry& e = coop_pick[i];
    // A touch inside the window is absorbed without giving anything and leaves the time alone, so
    // standing on the pickup does not extend the wait. The unsigned difference stays right when
    // the clock wraps.
    if (now - e.time <= kSharedWindow) return true;
    if (static_cast<int64_t>(e.refills) + 1 < g) {
        e.refills++;
        e.time = now;
        refill(p);
        return true;
    }
    // The entry goes before the handler runs, so a later touch of the same address starts a new
    // count.
    drop_pick(i);
    return false;
}

}  // namespace

void sub_0008FC60_in(void (*handler)()) {
    // Registers and arguments are read first, because the calls below may change them.
    const uint32_t p = g_ecx, eax = g_eax, ra = vavodo_caller_ra();
    const uint32_t type = vavodo_arg(0) & 0xFFFF, record = vavodo_arg(1);
    // The record is level data: its sender word is read only when it lies in
    // guest memory.
    const uint32_t sender = word(record, kSenderWord);
    const bool touch = type == kTouched;
    bool entered = false;
    ammo_note before;
    if (touch && coop_mode() == 3 && sender == coop_p2 && coop_valid(coop_p2) && !on("MK_COOP_NOP2PICKUP"))
        entered = mk_coop_enter_ctx() != 0;
    // Taken ahead of both the refill and the handler, since either can change the counts being
    // compared.
    if (touch) before.take();
    if (on("MK_VS_PICKLOG") && s_touch_lines < kTouchLines) {
        s_touch_lines++;
        mk_dbg("[VSPICK] touch: pickup %08X type %u from %08X ra %08X, kind %u flags %08X\n", p, type, sender, ra,
               word(p, kKind), word(p, kPickFlags));
    }
    // shared_touch comes last because it changes the table and gives the refill; every other
    // condition must already hold. The span check also covers the words it reads unchecked.
    if (touch && coop_mode() != 0 && coop_read_ok(p, kServeWord, 8) && coop_valid(coop_p2) &&
        mk_coop_setting(kDoublePickups) != 0 && !mk_vs_on() && shared_touch(p, sender, before)) {
        if (entered) mk_coop_leave();
        // The handler is skipped, so the call is finished here with the entry eax and the 8 bytes
        // of its two arguments.
        vavodo_take_over(eax, 8);
        return;
    }
    handler();
    if (entered) mk_coop_leave();
    if (touch && on("MK_COOP_PICKLOG") && coop_valid(coop_p2) && s_pick_lines < kPickLines) {
        s_pick_lines++;
        ammo_note after;
        after.take();
        const float x = coop_read_ok(p, kPosition, 8) ? rdf(p + kPosition) : 0.0f;
        const float y = coop_read_ok(p, kPosition, 8) ? rdf(p + kPosition + 4) : 0.0f;
        mk_dbg("[COOPPICK] pickup %08X vt %08X at %.1f %.1f kind %u touched by %08X (%s)%s | ammo P1 %d -> %d, P2 %d "
               "-> %d\n",
               p, word(p, 0), static_cast<double>(x), static_cast<double>(y), word(p, kKind), sender, who(sender),
               entered ? ", in his context" : "", before.p1, after.p1, before.p2, after.p2);
    }
}

// ecx pickup; (type, record): a touch runs in the toucher's slot.
void sub_0008FC60() {
    const uint32_t type = vavodo_arg(0) & 0xFFFF;
    // Only a touch can change the slot; -1 means there is none to restore afterwards.
    const int back = type == kTouched ? coop_slot_for_src(word(vavodo_arg(1), kSenderWord)) : -1;
    sub_0008FC60_in(sub_0008FC60_gen);
    if (back >= 0) coop_slot_set(back);
}

// ecx weapon; (owner): the owner set in the context of the player the weapon
// belongs to.
void sub_00097A10() {
    const uint32_t weapon = g_ecx, owner = vavodo_arg(0);
    if (on("MK_COOP_WPNSCAN") && coop_valid(coop_p2) && owner == coop_p2 && s_owner_lines < kOwnerLines) {
        bool copy = false;
        // Weapons listed as copies are left out of the log and do not use up its line limit.
        for (int i = 0; i < coop_nwpn && i < kCoopWeapons; i++) copy = copy || coop_wpn_copy[i] == weapon;
        if (!copy) {
            s_owner_lines++;
            char name[64];
            coop_actor_name(weapon, name);
            const uint32_t sp = g_esp;
            // Offset 4 is passed over because it holds the owner argument, already known to be P2.
            mk_dbg("[WPNOWN] %08X '%s' -> owner P2, from %08X %08X %08X %08X (stack)\n", weapon, name, word(sp, 0),
                   word(sp, 8), word(sp, 12), word(sp, 16));
        }
    }
    coop_weapon_call(kSetOwner, sub_00097A10_gen);
}
