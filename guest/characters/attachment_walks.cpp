// Hiding, showing and marking what is attached to a character's body, the
// heading setter, and the two forwards that tail-jump to the input and the
// animation set.
#include "guest/characters/character.h"
#include "guest/spawning/game_object.h"
#include "runtime/vavodo.h"

using character::live_attachments;

namespace {

constexpr uint32_t kMarked = 0x8000;  // actorFlags of an attached object
constexpr uint32_t kModelAnimationSet = 0x58;

// Hide (0) or show (1) every ordinary attachment; hiding leaves attached
// characters alone. The count is read again after each call.
void show_attachments(uint32_t c, uint32_t show, uint32_t return_address) {
    wr8(c + character::kLockFlags, show ? 0 : 1);
    const uint32_t body = rd32(c + character::kBody);
    for (uint32_t i = 0; i < live_attachments(body); ++i) {
        if (rd16(character::attachment_entry(body, i) + character::body::kAttachmentKeyHigh) != 0) continue;
        const uint32_t object = rd32(character::attachment_entry(body, i));
        if (!show && (rd32(object + game_object::kClassFlags) & game_object::class_flag::kCharacter) != 0) continue;
        vavodo_vcall_args(object, game_object::slot::kActivate, return_address, {show});
    }
}

}  // namespace

namespace character {
uint32_t live_attachments(uint32_t body) {
    const int32_t live = static_cast<int32_t>(rd32(body + body::kLiveAttachments));
    if (live < 0) return 0;
    if (static_cast<uint32_t>(live) > body::kAttachmentSlots) {
        VAVODO_LOG_ONCE("[CHARACTER] attachment count %d beyond the table\n", live);
        return body::kAttachmentSlots;
    }
    return static_cast<uint32_t>(live);
}
}  // namespace character

// ecx character (with a body): lock byte 1, ordinary attachments hidden.
void sub_00086A30() {
    show_attachments(g_ecx, 0, 0x00086A31);
    vavodo_ret(0);
}

// ecx character (with a body): lock byte 0, ordinary attachments shown.
void sub_00086A90() {
    show_attachments(g_ecx, 1, 0x00086A91);
    vavodo_ret(0);
}

// ecx character; (u8 flag): bit 0x8000 of every attached object's
// actorFlags becomes bit 0 of the flag; pops 4.
void sub_00086C40() {
    const uint32_t body = rd32(g_ecx + character::kBody), on = vavodo_arg(0) & 1;
    if (body != 0) {
        for (uint32_t i = 0; i < live_attachments(body); ++i) {
            const uint32_t object = rd32(character::attachment_entry(body, i));
            if (object == 0) continue;
            const uint32_t flags = object + game_object::kFlags;
            wr32(flags, (rd32(flags) & ~kMarked) | (on ? kMarked : 0));
        }
    }
    vavodo_ret(4);
}

// ecx character; (f32 heading): the body's heading while the lock byte is
// set, else the orientation setter with the first two angles kept; pops 4.
void sub_00086AF0_gen() {
    const uint32_t c = g_ecx, body = rd32(c + character::kBody), heading = vavodo_arg(0);
    if (body != 0 && rd8(c + character::kLockFlags) != 0) {
        g_ecx = body;
        vavodo_call_args(sub_00025E50, 0x00086AF1, {heading});
    } else {
        vavodo_vcall_args(c, game_object::slot::kSetRotation, 0x00086AF2,
                          {rd32(c + game_object::kAngles), rd32(c + game_object::kAngles + 4), heading});
    }
    vavodo_ret(4);
}

// ecx character; (state index): the input's sub_00053000 (it pops 4).
void sub_00086970() {
    g_ecx += character::kInput;
    vavodo_jump(sub_00053000);
}

// ecx character (with a body); (index, count out): the animation set's
// sub_00025450 (it pops 8).
void sub_00086BC0() {
    g_ecx = rd32(rd32(rd32(g_ecx + character::kBody) + character::body::kModel) + kModelAnimationSet);
    vavodo_jump(sub_00025450);
}

// ecx character (with a body); (flag, nonzero = show): the character's own
// shown bit, then every attached object's show operation with the flag; the
// count is read again after each call. pops 4.
void sub_000869E0_gen() {
    const uint32_t c = g_ecx, flag = vavodo_arg(0);
    vavodo_call_args(sub_0008C550, 0x000869E1, {flag});
    const uint32_t body = rd32(c + character::kBody);
    for (uint32_t i = 0; i < live_attachments(body); ++i) {
        g_ecx = body;
        vavodo_call_args(sub_000261B0, 0x000869E2, {i});
        vavodo_vcall_args(rd32(g_eax), game_object::slot::kActivate, 0x000869E3, {flag});
    }
    vavodo_ret(4);
}

// ecx character; (object): the body's removal of the object's entry (it
// pops 4; eax the removed entry's index).
void sub_000860C0() {
    g_ecx = rd32(g_ecx + character::kBody);
    vavodo_jump(sub_000261C0);
}

// ecx character: the body's walk of its keyed entries (it pops 0).
void sub_000815E0() {
    g_ecx = rd32(g_ecx + character::kBody);
    vavodo_jump(sub_00026210);
}
