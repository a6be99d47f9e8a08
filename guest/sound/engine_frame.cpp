// The sound engine's frame: its own and its banks' steps, the smoothed
// value, the frame's list of slots (stale ones cleared, positional ones by
// distance with their visibility and channel parameters), the channel
// update, the runtime's pump and the dispatch of ended-sound notifications.
#include "guest/sound/engine_layout.h"
#include "runtime/vavodo.h"

using namespace sound;

namespace {

// Carries out one frame of sound work in sub_000EEC60, which sets up guest registers and stack for
// the routines it calls. Slot records double as nodes of the frame list, so each frame empties the
// header and links records in again. That pass also frees the ids of stale sounds, and it finishes
// before sub_000EC880 runs on the engine. Notifications are then drained until none is returned,
// and ended() matches each index against a pending hand-over first and the two banks second.
const uint32_t kSoundBanks[2] = {0x006B2D60, 0x006B3234};
const uint32_t kBankValue = 0x006B7A70;
// The first three are the words engine_layout.h names kMasterLevel, kMasterTarget and kMasterRate:
// sub_000EA550 writes them, and the frame update moves the level.
const uint32_t kSmoothed = 0x001D7E5C, kTarget = 0x001D7E60, kRate = 0x001D7E64, kFrameTime = 0x004B8BA0,
               kSmoothBase = 0x0018AC58;
const uint32_t kListener = 0x001D7ECC, kHalfBox = 0x0018AC38, kWorld = 0x008D2484, kWorldVisibility = 0x20A8;
const uint32_t kFrameList = 0x006B7A7C, kMessageQueue = 0x0043C628;
const uint32_t kSlotCount = 48, kNoSecond = 63;
// Slot fields beyond the channel-sound layout.
const uint32_t kSlotId = 16, kLevel = 40, kPositionalFlag = 44, kSlotPosition = 48, kValue = 64, kDistance = 68,
               kVisible = 72;
// The engine's hand-over of a bank.
const uint32_t kHandOver = 0x2E98, kHandOverIndex = 0x2E9C, kHandOverBank = 0x2EA0, kCurrentBank = 0x288C,
               kRuntimeHandle = 0x20;
// A bank's told object and watched sounds.
const uint32_t kTold = 236, kToldParameter = 240, kCleared124 = 124, kCleared164 = 164, kCleared212 = 212;
// Offsets within a bank, not values: index and sound are words, ended is a byte that is nonzero
// once there is nothing left to stop.
struct Watched {
    uint32_t index, ended, sound;
};
const Watched kWatched[4] = {{260, 268, 992}, {264, 269, 996}, {316, 324, 1000}, {320, 325, 1004}};
const uint32_t kNotificationBytes = 40, kEndedKind = 1;
const uint32_t kBoxBytes = 128, kBoxAt = 48;

uint32_t slot(uint32_t k) { return kChannelSounds + kChannelSoundBytes * k; }

bool channel_alive(uint32_t index, uint32_t return_address) {
    g_ecx = kEngine;
    vavodo_call_args(sub_000EC520, return_address, {index});
    return g_eax != 0;
}

// A slot is stale when its id's slots do not carry the id or their channels
// are gone.
bool stale(uint32_t id) {
    // The low six bits give the first slot and the next six the second: 0xFC5 gives p = 5 and s =
    // 63, a sound without a second slot.
    const uint32_t p = id & 0x3F, s = (id >> 6) & 0x3F;
    // The range test must come before the read, since six bits reach 63 while the table ends at
    // slot 47. The whole id is compared, so a slot reused under another id counts as stale.
    if (p >= kSlotCount || rd32(slot(p) + kSlotId) != id) return true;
    if (s != kNoSecond && (s >= kSlotCount || rd32(slot(s) + kSlotId) != id)) return true;
    if (!channel_alive(p, 0x000EEC61)) return true;
    if (s != kNoSecond && !channel_alive(s, 0x000EEC62)) return true;
    return false;
}

void push_front(uint32_t record) {
    g_ecx = kFrameList;
    vavodo_call_args(sub_000D0A10, 0x000EEC63, {record});
}

// The slot's box: its corners and the frame's further words around it, and
// the world's visibility test of it (min, max, box + 32 as its arguments).
bool visible(uint32_t record) {
    const double h = rdf(kHalfBox);
    const double x = rdf(record + kSlotPosition), y = rdf(record + kSlotPosition + 4),
                 z = rdf(record + kSlotPosition + 8), w = rdf(record + kSlotPosition + 12);
    // The writes below run from box - 20 to box + 67, which is bytes 28 to 115 of the region;
    // moving kBoxAt or shrinking kBoxBytes must keep them inside it.
    const uint32_t mark = g_esp, region = vavodo_locals(kBoxBytes, 4), box = region + kBoxAt;
    const float lo_x = vavodo_f32(x - h), lo_y = vavodo_f32(y - h), lo_z = vavodo_f32(z - h), hi_w = vavodo_f32(w + h);
    const float hi_x = vavodo_f32(x + h), hi_y = vavodo_f32(y + h), hi_z = vavodo_f32(z + h);
    wrf(box, lo_x);
    wrf(box + 4, lo_y);
    wrf(box + 8, lo_z);
    wrf(box + 12, hi_w);
    wrf(box + 16, hi_x);
    wrf(box + 20, hi_y);
    wrf(box + 24, hi_z);
    wrf(box + 28, hi_w);
    wrf(box + 44, hi_z);
    wrf(box + 48, hi_w);
    wrf(box + 60, lo_z);
    wrf(box + 64, hi_w);
    wrf(box - 20, hi_w);
    g_ecx = rd32(kWorld) + kWorldVisibility;
    vavodo_call_args(sub_000F79C0, 0x000EEC64, {box, box + 16, box + 32});
    const bool seen = (g_eax & 0xFF) != 0;
    vavodo_locals_release(mark);
    return seen;
}

// Into the frame list before the first nearer slot (farthest first).
void insert_by_distance(uint32_t record) {
    const float d = rdf(record + kDistance);
    const uint32_t list = kFrameList;
    // The header's word at +4 is the first node and a record's word at +4 is the next one. Records
    // with id 0 are stale ones already linked this frame, so their distance is not compared.
    for (uint32_t node = rd32(list + 4); node != 0; node = rd32(node + 4)) {
        if (rd32(node + kSlotId) == 0) continue;
        // The strict comparison puts equal distances in order of arrival: adding 5 to 9, 5, 2
        // passes the existing 5 and lands before the 2.
        if (rdf(node + kDistance) < d) {
            g_ecx = list;
            vavodo_call_args(sub_000D0A50, 0x000EEC65, {record, node});
            return;
        }
    }
    g_ecx = list;
    vavodo_call_args(sub_000D09D0, 0x000EEC66, {record});
}

void channel_parameters(uint32_t record, uint32_t p, uint32_t s) {
    const uint32_t esi = g_esi, ebx = g_ebx, edi = g_edi, mark = g_esp;
    const uint32_t volume = vavodo_locals(4, 4), pan = vavodo_locals(4, 4), balance = vavodo_locals(4, 4);
    // sub_000E9660 takes the position in esi and two result addresses in ebx and edi, besides its
    // stack arguments. All three registers are put back at the end for the caller.
    g_esi = record + kSlotPosition;
    g_ebx = pan;
    g_edi = balance;
    vavodo_call_cdecl(sub_000E9660, 0x000EEC67, {rd32(record + kLevel), rd32(record + kValue), volume});
    g_ecx = kEngine;
    vavodo_call_args(sub_000ED800, 0x000EEC68, {p, s, rd32(volume), rd32(pan), rd32(balance)});
    vavodo_locals_release(mark);
    g_esi = esi;
    g_ebx = ebx;
    g_edi = edi;
}

// Sends a bank's message at most once: the object word is zeroed after sending, so a repeated call
// does nothing until it is set again.
void tell(uint32_t bank) {
    if (rd32(bank + kTold) == 0) return;
    g_ecx = kMessageQueue;
    vavodo_call_args(sub_000C7100, 0x000EEC69, {rd32(bank + kTold), rd32(bank + kToldParameter)});
    wr32(bank + kTold, 0);
    wr32(bank + kToldParameter, 0);
}

void stop_sounds(uint32_t index, uint32_t sound) {
    vavodo_call_args(sub_00134C45, 0x000EEC6A, {rd32(kEngine + kCurrentBank), index, 2, sound});
}

void hand_over(uint32_t bank) {
    wr8(kEngine + kHandOver, 0);
    wr32(kEngine + kHandOverIndex, 0);
    // Set before the loop, so the loop skips the first watched entry and leaves its index and
    // sound words as they are.
    wr8(bank + kWatched[0].ended, 1);
    tell(bank);
    for (const Watched& w : kWatched) {
        if (rd8(bank + w.ended) != 0) continue;
        const uint32_t sound = rd32(bank + w.sound), index = rd32(bank + w.index);
        // An entry is stopped by index only when it has no sound word, otherwise by sound with an
        // index of all ones; with neither, it is just reset.
        if (sound == 0 && index != 0xFFFFFFFFu) stop_sounds(index, 0);
        if (sound != 0) stop_sounds(0xFFFFFFFFu, sound);
        wr32(bank + w.index, 0xFFFFFFFFu);
        wr32(bank + w.sound, 0);
        wr8(bank + w.ended, 1);
    }
    wr32(bank + kCleared124, 0);
    tell(bank);
    // Clears the sixteen words at offsets 4 to 64; the word at offset 0 is kept.
    for (uint32_t k = 4; k < 68; k += 4) wr32(bank + k, 0);
    wr32(bank + kCleared164, 0);
    wr32(bank + kCleared212, 0);
    wr32(kEngine + kHandOverBank, 0);
}

void ended(uint32_t n) {
    // The flag has to be tested too, because hand_over leaves the index at 0, which would
    // otherwise match a notification for index 0.
    if (rd8(kEngine + kHandOver) != 0 && n == rd32(kEngine + kHandOverIndex)) {
        hand_over(rd32(kEngine + kHandOverBank));
        return;
    }
    for (const uint32_t bank : kSoundBanks) {
        // Within a bank the first matching entry wins, but both banks are checked. Only entries 0
        // and 2 also send the bank's message.
        if (n == rd32(bank + kWatched[0].index)) {
            wr8(bank + kWatched[0].ended, 1);
            tell(bank);
        } else if (n == rd32(bank + kWatched[1].index)) {
            wr8(bank + kWatched[1].ended, 1);
        } else if (n == rd32(bank + kWatched[2].index)) {
            wr8(bank + kWatched[2].ended, 1);
            tell(bank);
        } else if (n == rd32(bank + kWatched[3].index)) {
            wr8(bank + kWatched[3].ended, 1);
        }
    }
}

}  // namespace

// The frame update: ecx the engine; al 1.
void sub_000EEC60() {
    g_ecx = kEngine;
    vavodo_call(sub_000EB500, 0x000EEC6B);
    g_ecx = kEngine;
    vavodo_call(sub_000EA0A0, 0x000EEC6C);
    for (const uint32_t bank : kSoundBanks) {
        // While paused both step calls still run, but with 0 in place of the bank value.
        const uint32_t v = rd8(kSoundPaused) != 0 ? 0 : rd32(kBankValue);
        g_ecx = bank;
        vavodo_call_args(sub_000EEAC0, 0x000EEC6D, {v});
        g_ecx = bank;
        vavodo_call_args(sub_000EEA00, 0x000EEC6E, {v});
        g_ecx = bank;
        vavodo_call(sub_000ED960, 0x000EEC6F);
    }
    {
        const float current = rdf(kSmoothed), target = rdf(kTarget), c = rdf(kSmoothBase);
        const float d = vavodo_f32(static_cast<double>(target) - static_cast<double>(current));
        if (d != c) {
            const double m = static_cast<double>(rdf(kRate)) * static_cast<double>(rdf(kFrameTime));
            const double magnitude = d < 0 ? -static_cast<double>(d) : static_cast<double>(d);
            // A remainder smaller than one step lands exactly on the target, so the level cannot
            // swing around it. With c = 0, rate 2 and frame time 0.0625 the step is 0.125: 0.25
            // moves to 0.375 on the way to 1, and 0.9375 goes straight to 1.
            if (magnitude < m) {
                wrf(kSmoothed, target);
            } else {
                wrf(kSmoothed, vavodo_f32(d > c ? current + m : current - m));
            }
        }
    }
    for (uint32_t k = 0; k < 12; k += 4) wr32(kFrameList + k, 0);
    for (uint32_t k = 0; k < kSlotCount; k++) {
        const uint32_t record = slot(k), id = rd32(record + kSlotId);
        if (id == 0) continue;
        const uint32_t p = id & 0x3F, s = (id >> 6) & 0x3F;
        if (stale(id)) {
            // An index past the table names no slot: the record itself is freed.
            push_front(record);
            wr32(slot(p < kSlotCount ? p : k) + kSlotId, 0);
            if (p >= kSlotCount) wr32(record + kSlotId, 0);
            if (s != kNoSecond && s < kSlotCount) wr32(slot(s) + kSlotId, 0);
            continue;
        }
        // A live sound's second slot is only linked in; its first slot does the work for both,
        // passing p and s to channel_parameters.
        if (p != k) {
            push_front(record);
            continue;
        }
        if (rd8(record + kPositionalFlag) == 0) continue;
        vavodo_call_cdecl(sub_00061FB0, 0x000EEC70, {kListener, record + kSlotPosition});
        // The result comes back on the x87 stack and must be popped. It is stored before
        // insert_by_distance, which reads it from the record.
        wrf(record + kDistance, vavodo_f32(vavodo_fpop()));
        wr8(record + kVisible, visible(record) ? 1 : 0);
        insert_by_distance(record);
        channel_parameters(record, p, s);
    }
    g_ecx = kEngine;
    vavodo_call(sub_000EC880, 0x000EEC71);
    vavodo_call(sub_00135CAB, 0x000EEC72);
    const uint32_t mark = g_esp, n = vavodo_locals(kNotificationBytes, 4);
    for (;;) {
        vavodo_call_args(sub_00134B33, 0x000EEC73, {rd32(kEngine + kRuntimeHandle), 0, n});
        // A nonzero eax ends the drain; notifications of other kinds are taken from the queue and
        // dropped.
        if (g_eax != 0) break;
        if (rd16(n) == kEndedKind) ended(rd32(n + 8));
    }
    vavodo_locals_release(mark);
    vavodo_set_al(1);
    vavodo_ret();
}
