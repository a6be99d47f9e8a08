// Stopping the effects a character carries: the status effect (with the
// keyed attachments optionally detached and told) and the burning effects,
// each object taken off the body before its effect fades out.
#include "guest/characters/attached_effects.h"
#include "guest/characters/character.h"
#include "guest/spawning/game_object.h"
#include "guest/weapons/entity.h"
#include "runtime/vavodo.h"

namespace {
constexpr uint32_t kStatusBlock = 1;
constexpr uint32_t kBurningBlock = 7;
constexpr uint32_t kMostBurningIds = 8;
constexpr uint32_t kDetachable = 0x80;  // classFlags of an object the keyed detach may take
constexpr uint32_t kMessageDetached = 0;

}  // namespace

// ecx character; (u8 also-detach): the status effect stopped; with the flag
// the attachments keyed like the status block's first word leave the body
// and get message 0; the live byte cleared in every case. pops 4.
void sub_000816A0() {
    const uint32_t c = g_ecx, detach = vavodo_arg(0) & 0xFF;
    const uint32_t mark = g_esp;
    const uint32_t count = vavodo_locals(4, 4);
    vavodo_call_args(sub_00086BC0, 0x000816A1, {kStatusBlock, count});
    const uint32_t block = g_eax;
    if (block != 0 && rd32(count) != 0) {
        if (rd8(c + character::kStatusActive) != 0)
            attached_effects::stop_attached(c, rd32(c + character::kStatusEffectId), 0x000816A2);
        if (detach != 0) {
            const uint32_t body = rd32(c + character::kBody);
            const uint32_t key = rd32(block);
            for (uint32_t i = 0; i < character::live_attachments(body);) {
                const uint32_t e = character::attachment_entry(body, i);
                const uint32_t object = rd32(e);
                if (rd16(e + character::body::kAttachmentKey) == key && object != 0 &&
                    (rd32(object + game_object::kClassFlags) & kDetachable) != 0) {
                    g_ecx = body;
                    vavodo_call_args(sub_000261C0, 0x000816A5, {object});
                    g_ecx = entity::kMessageQueue;
                    vavodo_call_args(sub_000C7030, 0x000816A6, {kMessageDetached, object, 0, 0});
                } else {
                    i++;
                }
            }
        }
    }
    wr8(c + character::kStatusActive, 0);
    vavodo_locals_release(mark);
    vavodo_ret(4);
}

// ecx character: the burning effects stopped (at most eight ids), then the
// burning byte cleared; nothing when not burning. pops 0.
//
// Entry 0x000817D0, the loop body: esi the current id's address, ebx the
// index, edi the character; on the stack the saved edi, esi and ebx, then
// the count, then the return address.
static void body_00081790(int at) {
    switch (at) {
    case 0: break;
    case 1: goto loop_body;
    }
    if (rd8(g_ecx + character::kBurning) == 0) {
        vavodo_ret();
        return;
    }
    vavodo_push32(0);  // the count
    vavodo_push32(g_ebx);
    vavodo_push32(g_esi);
    vavodo_push32(g_edi);
    g_edi = g_ecx;
    vavodo_call_args(sub_00086BC0, 0x00081791, {kBurningBlock, g_esp + 12});
    if (g_eax == 0) goto done;
    if (rd32(g_esp + 12) > kMostBurningIds) wr32(g_esp + 12, kMostBurningIds);
    if (rd32(g_esp + 12) == 0) goto done;
    g_esi = g_edi + character::kEffectIds;
    g_ebx = 0;
    do {
        VAVODO_LABEL(0x000817D0);
    loop_body:
        attached_effects::stop_attached(g_edi, rd32(g_esi), 0x00081792);
        g_esi += 4;
        g_ebx += 1;
    } while (g_ebx < rd32(g_esp + 12));
done:
    wr8(g_edi + character::kBurning, 0);
    g_edi = vavodo_pop32();
    g_esi = vavodo_pop32();
    g_ebx = vavodo_pop32();
    g_esp += 4;
    vavodo_ret();
}
void sub_00081790() { body_00081790(0); }
void sub_000817D0() { body_00081790(1); }
