// The playlist player: a 44.1 kHz stereo stream from a list of items, fed by
// a worker thread of its own. Its state rule, the play order (in list order
// or shuffled), item selection, restart, stop, skip, and its destruction.
// Players are made, and their items filled, by code outside this system.
#include "guest/sound/runtime_calls.h"
#include "guest/sound/runtime_layout.h"

using namespace audio_runtime;

namespace {

namespace pl {
const uint32_t kReferences = 0, kBank = 4, kTarget = 8, kSound = 12, kEntry = 16, kFlags = 20, kCurrent = 24,
               kFile = 28, kWake = 292, kOptions = 296, kState = 300, kItemCount = 304, kBankLink = 308,
               kItems = 316, kOrder = 324, kOrderLast = 328, kSection = 332, kWorker = 360, kWakeEvent = 364;
const uint32_t kPlaying = 2, kStopRequested = 3, kShuttingDown = 4;
const uint8_t kShuffle = 1;
const uint32_t kNoFile = 0xFFFFFFFFu;
const uint32_t kClass = 0x40000005, kItemClass = 0x40000007;
}
// An item: its item-list link, its play-order link.
const uint32_t kItemOrderLink = 8;
const uint32_t kRandomSeed = 0x00139F7C, kDrawRange = 32767;
const uint32_t kShuffleScale = 0x0018AC98, kTwoTo32 = 0x00170628;
const uint32_t kNext = 1, kPrevious = 2;

template <class Body>
uint32_t under_player_lock(uint32_t player_object, uint32_t enter_site, Body body) {
    return under_lock_holder(player_object + pl::kSection, enter_site, enter_site + 1, body);
}

bool apply_state(uint32_t player_object, uint32_t wanted, uint32_t return_address) {
    g_ecx = player_object;
    vavodo_call_args(sub_001369BE, return_address, {wanted});
    return g_eax != 0;
}

void close_file(uint32_t player_object, uint32_t return_address) {
    if (rd32(player_object + pl::kFile) == pl::kNoFile) return;
    vavodo_call_args(sub_000F9C1D, return_address, {rd32(player_object + pl::kFile)});
    wr32(player_object + pl::kFile, pl::kNoFile);
}

void wake(uint32_t player_object, uint32_t return_address) {
    g_ecx = player_object;
    vavodo_call(sub_001369A9, return_address);
}

}  // namespace

// State rule: ecx the player, stack (state); eax 1 when taken. Playing only
// from another state, a stop request only while playing, anything else always.
void sub_001369BE() {
    const uint32_t self = g_ecx, wanted = vavodo_arg(0), now = rd32(self + pl::kState);
    bool taken = true;
    if (wanted == pl::kPlaying) taken = now != pl::kPlaying;
    if (wanted == pl::kStopRequested) taken = now == pl::kPlaying;
    if (taken) wr32(self + pl::kState, wanted);
    g_eax = taken ? 1 : 0;
    vavodo_ret(4);
}

// Wake the worker: ecx the player; eax 0.
void sub_001369A9() {
    const uint32_t self = g_ecx;
    wr8(self + pl::kWake, 0);
    vavodo_call_args(sub_000F8D39, 0x001369AA, {rd32(self + pl::kWakeEvent)});
    g_eax = 0;
    vavodo_ret();
}

// Restart: stack (player, mix target, start flags); eax 0. A playing player
// is left alone; another selects its current item and wakes the worker.
void sub_00136B94() {
    const uint32_t self = vavodo_arg(0), target = vavodo_arg(1), flags = vavodo_arg(2);
    under_player_lock(self, 0x00136B95, [&] {
        if (rd32(self + pl::kState) != pl::kPlaying) {
            g_ecx = self;
            vavodo_call_args(sub_00136B14, 0x00136B97, {0, 0});
            wr32(self + pl::kTarget, target);
            wr32(self + pl::kFlags, flags);
            wake(self, 0x00136B98);
        }
        return 0u;
    });
    g_eax = 0;
    vavodo_ret(12);
}

// Stop: ecx the player; eax 0. A playing player's entry sounds are stopped
// and its sound let go.
void sub_00136A26() {
    const uint32_t self = g_ecx;
    under_player_lock(self, 0x00136A27, [&] {
        if (apply_state(self, pl::kStopRequested, 0x00136A29)) {
            vavodo_call_args(sub_00136137, 0x00136A2A, {rd32(self + pl::kBank), rd32(self + pl::kEntry), 2, 0});
            wr32(self + pl::kSound, 0);
        }
        return 0u;
    });
    g_eax = 0;
    vavodo_ret();
}

// Request stop: stack (player); the stop asked for and its sound let go.
void sub_001369EF() {
    const uint32_t self = vavodo_arg(0);
    under_player_lock(self, 0x001369F0, [&] {
        apply_state(self, pl::kStopRequested, 0x001369F2);
        wr32(self + pl::kSound, 0);
        return 0u;
    });
    vavodo_ret(4);
}

// Skip to the next item: stack (player); eax 0. A player that was playing
// wakes its worker.
void sub_00136BFC() {
    const uint32_t self = vavodo_arg(0);
    under_player_lock(self, 0x00136BFD, [&] {
        const uint32_t was = rd32(self + pl::kState);
        g_ecx = self;
        vavodo_call_args(sub_00136B14, 0x00136BFF, {kNext, 0});
        if (was == pl::kPlaying) wake(self, 0x00136C00);
        return 0u;
    });
    g_eax = 0;
    vavodo_ret(4);
}

// Select an item: ecx the player, stack (direction: 1 next, 2 previous, other
// current; item or 0); eax the item. The player stops, its file closes.
void sub_00136B14() {
    const uint32_t self = g_ecx, dir = vavodo_arg(0);
    uint32_t item = vavodo_arg(1);
    g_ecx = self;
    vavodo_call(sub_00136A26, 0x00136B15);
    close_file(self, 0x00136B16);
    wr8(self + pl::kWake, 0);
    const uint32_t head = self + pl::kOrder;
    if (list_empty(head)) {
        g_ecx = self;
        vavodo_call(sub_00136867, 0x00136B17);
    }
    if (item == 0) {
        const uint32_t c = rd32(self + pl::kCurrent);
        uint32_t p = c != 0 ? c + kItemOrderLink : head;
        if (dir == kNext || c == 0) {
            p = rd32(p + link::kNext);
        } else if (dir == kPrevious) {
            p = rd32(c + kItemOrderLink + link::kPrevious);
        }
        if (p == head) p = dir == kPrevious ? rd32(self + pl::kOrderLast) : rd32(head + link::kNext);
        item = p - kItemOrderLink;
    }
    wr32(self + pl::kCurrent, item);
    g_eax = item;
    vavodo_ret(8);
}

// Build the play order: ecx the player, its play order empty. In item order,
// or shuffled: each draw picks from the items left.
void sub_00136867() {
    const uint32_t self = g_ecx, items = self + pl::kItems, order = self + pl::kOrder;
    if ((rd8(self + pl::kOptions) & pl::kShuffle) == 0) {
        each_on(items, 0, [&](uint32_t item) { list_append(order, item + kItemOrderLink); });
        vavodo_ret();
        return;
    }
    list_init(order);
    const uint32_t mark = g_esp, pool = vavodo_locals(link::kBytes, 4);
    list_init(pool);
    each_on(items, 0, [&](uint32_t item) { list_append(pool, item + kItemOrderLink); });
    uint32_t n = rd32(self + pl::kItemCount);
    while (!list_empty(pool)) {
        vavodo_call_args(sub_00107816, 0x00136868, {kRandomSeed});
        const uint32_t w = g_eax % kDrawRange;
        double count = static_cast<int32_t>(n);
        if (static_cast<int32_t>(n) < 0) count += rdf(kTwoTo32);
        vavodo_fpush(static_cast<double>(w) * static_cast<double>(rdf(kShuffleScale)) * count);
        vavodo_call(sub_000FF7BC, 0x00136869);
        const uint32_t k = g_eax;
        uint32_t at = rd32(pool + link::kNext), steps = 0;
        while (steps < k && rd32(at + link::kNext) != pool) {
            at = rd32(at + link::kNext);
            steps++;
        }
        if (steps != n) {
            list_unlink(at);
            list_append(order, at);
            n--;
        }
    }
    vavodo_locals_release(mark);
    vavodo_ret();
}

// Wait for the worker: ecx the player; its thread waited out and closed.
void sub_00136846() {
    const uint32_t self = g_ecx, worker = rd32(self + pl::kWorker);
    if (worker != 0) {
        vavodo_call_args(sub_000F8F05, 0x00136847, {worker, 0xFFFFFFFFu});
        vavodo_call_args(sub_000F9C1D, 0x00136848, {worker});
        wr32(self + pl::kWorker, 0);
    }
    vavodo_ret();
}

// Destructor body: ecx the player. Stopped, its worker told to shut down and
// waited out, then off the bank's list with its file closed and its items
// freed; the class word left in +0.
void sub_00136A70() {
    const uint32_t self = g_ecx, section = self + pl::kSection;
    g_ecx = self;
    vavodo_call(sub_00136A26, 0x00136A71);
    vavodo_kernel_call(kSlotEnterCs, 0x00136A72, {section});
    wr32(self + pl::kState, pl::kShuttingDown);
    vavodo_kernel_call(kSlotLeaveCs, 0x00136A73, {section});
    vavodo_call_args(sub_000F8D39, 0x00136A74, {rd32(self + pl::kWakeEvent)});
    g_ecx = self;
    vavodo_call(sub_00136846, 0x00136A75);
    vavodo_kernel_call(kSlotEnterCs, 0x00136A76, {section});
    list_unlink(self + pl::kBankLink);
    close_file(self, 0x00136A77);
    each_on(self + pl::kItems, 0, [&](uint32_t item) { free_by_class(pl::kItemClass, item, 0x00136A78); });
    vavodo_kernel_call(kSlotLeaveCs, 0x00136A79, {section});
    wr32(self + pl::kReferences, pl::kClass);
    vavodo_ret();
}

// Deleting destructor: ecx the player, stack (flags; bit 0 frees it); eax it.
void sub_00136AF7() {
    const uint32_t self = g_ecx, flags = vavodo_arg(0);
    vavodo_call(sub_00136A70, 0x00136AF8);
    if ((flags & 1) != 0) free_by_class(rd32(self + pl::kReferences), self, 0x00136AF9);
    g_eax = self;
    vavodo_ret(4);
}
