// The actor message pool (one instance at 0x46C870): 1280 lasting records,
// one kind handler per kind 1 .. 39 that keeps the list of its records and
// updates them once a frame, the ending test, the cancels by sender, the
// level set-up of the handlers and the reset. Every routine preserves ebx,
// esi, edi and ebp.
#include "guest/actors/actor_layout.h"
#include "guest/actors/message_pool.h"
#include "runtime/vavodo.h"

namespace {

using namespace actors;

uint32_t record_address(uint32_t pool, int32_t r) {
    return pool + pool::kRecords + pool::kRecordBytes * static_cast<uint32_t>(r);
}

void clear_head(uint32_t m) {
    vavodo_fill(m, 0, record::kHeadBytes);
}

bool ended(uint32_t m) {
    return rd32(m + record::kFlags) & record::kEnded;
}

void count_down(uint32_t h) {
    wr16(h + handler::kCount, static_cast<uint16_t>(rd16(h + handler::kCount) - 1));
}

void add(uint32_t counter, uint32_t n = 1) {
    wr32(counter, rd32(counter) + n);
}

// The handlers of entries 1 .. 39 that exist, in entry order.
template <class Visit>
void each_handler(uint32_t pool, Visit visit) {
    for (uint32_t k = 1; k <= pool::kKinds; k++)
        if (const uint32_t h = rd32(pool + pool::kHandlers + 4 * k)) visit(h);
}

// One update call of the pass: the handler's only method, with (record).
void update(uint32_t h, uint32_t m, uint32_t kind_from, uint32_t return_address) {
    const uint32_t pool = rd32(h + handler::kPool);
    g_ecx = h;
    vavodo_vcall_args(h, handler::kUpdateSlot, return_address, {m});
    add(pool + pool::kUpdates);
    if ((rd32(kind_from + record::kFlags) & record::kKindMask) == 1) add(pool + pool::kKind1Updates);
}

bool sender_updated(uint32_t m) {
    return (rd32(rd32(m + record::kSender) + game_object::kFlags) & game_object::flag::kAwake) ==
           game_object::flag::kAwake;
}

// Ends every record of `sender` in h's list (sparing timed ones when asked),
// counting each down.
void cancel_in(uint32_t h, uint32_t sender, bool spare_timed) {
    for (uint32_t m = rd32(h + handler::kHead); m; m = rd32(m + record::kNext)) {
        if (rd32(m + record::kSender) != sender) continue;
        const uint32_t flags = rd32(m + record::kFlags);
        if (spare_timed && (flags & record::kRuleMask) == record::kRuleTimed) continue;
        wr32(m + record::kFlags, flags | record::kEnded);
        count_down(h);
    }
}

// The set-up's order of table entries and each entry's constructor.
struct HandlerKind {
    uint32_t entry;
    void (*constructor)();
};
const HandlerKind kSetupOrder[pool::kKinds] = {
    {14, sub_000BF700}, {1, sub_000C2CF0},  {15, sub_000BF7C0}, {16, sub_000BF720}, {17, sub_000BF7E0},
    {18, sub_000BF840}, {19, sub_000BF740}, {20, sub_000BF860}, {22, sub_000BF880}, {21, sub_000BF8A0},
    {23, sub_000B8F30}, {24, sub_000B8E20}, {25, sub_000B8E80}, {26, sub_000B8EC0}, {27, sub_000B8EE0},
    {13, sub_000B8EA0}, {12, sub_000B5F50}, {6, sub_000B5E60},  {7, sub_000B5ED0},  {8, sub_000B5E40},
    {9, sub_000B5EF0},  {10, sub_000B5F10}, {11, sub_000B5F30}, {3, sub_000B5FA0},  {4, sub_000B5FF0},
    {5, sub_000B6040},  {28, sub_000BEF70}, {29, sub_000B8880}, {30, sub_000B8350}, {31, sub_000BEFE0},
    {32, sub_000BF050}, {33, sub_000BF070}, {2, sub_000BF8C0},  {34, sub_000BF800}, {35, sub_000BF820},
    {36, sub_000B88A0}, {37, sub_000C2D10}, {38, sub_000B88C0}, {39, sub_000B8940},
};
constexpr uint32_t kSecondEntryAt = 26;  // the position of entry 28 in the order

// Constructs the handler of order position i in `block` (0: none) and
// stores it in its table entry.
void make_handler(uint32_t pool, uint32_t i, uint32_t block) {
    uint32_t made = 0;
    if (block) {
        g_ecx = block;
        vavodo_call(kSetupOrder[i].constructor, 0x000C7B22 + 2 * i);
        made = g_eax;
    }
    wr32(pool + pool::kHandlers + 4 * kSetupOrder[i].entry, made);
}

uint32_t allocate_handler(uint32_t i) {
    const uint32_t bytes = kSetupOrder[i].entry == 7 ? handler::kBytes + 4 : handler::kBytes;
    vavodo_call_cdecl(sub_000E6B50, 0x000C7B21 + 2 * i, {bytes});
    return g_eax;
}

// The set-up from order position `from` on, whose block is `block`: the
// rest of the handlers, the back-links and the hint.
void setup_from(uint32_t pool, uint32_t from, uint32_t block) {
    for (uint32_t i = from; i < pool::kKinds; i++) {
        if (i != from) block = allocate_handler(i);
        make_handler(pool, i, block);
    }
    each_handler(pool, [&](uint32_t h) { wr32(h + handler::kPool, pool); });
    wr32(pool + pool::kHint, 0);
}

}  // namespace

// Pool constructor: eax = this, ecx = edx = 0.
void sub_000C7AE0() {
    const uint32_t pool = g_ecx;
    for (int32_t r = 0; r < pool::kRecordCount; r++) clear_head(record_address(pool, r));
    vavodo_fill(pool + pool::kHandlers, 0, 4 * (pool::kKinds + 1));
    wr32(pool + pool::kHint, 0);
    g_eax = pool;
    g_ecx = g_edx = 0;
    vavodo_ret();
}

// Level set-up: a fresh handler for every entry 1 .. 39 (0 where the game
// pool fails), each pointed back at the pool.
void sub_000C7B20() {
    const uint32_t pool = g_ecx;
    wr32(pool + pool::kHandlers, 0);
    setup_from(pool, 0, allocate_handler(0));
    vavodo_ret();
}

// The set-up entered at the construction of entry 28's handler: eax its
// block, ecx the pool.
void sub_000C7E62() {
    setup_from(g_ecx, kSecondEntryAt, g_eax);
    vavodo_ret();
}

// Allocation from the rotating hint: eax the record or 0, edx its index.
void sub_000C7860() {
    const uint32_t pool = g_ecx;
    const int32_t hint = static_cast<int32_t>(rd32(pool + pool::kHint));
    int32_t r = 0;
    for (int32_t i = 0; i < pool::kRecordCount; i++) {
        r = static_cast<int32_t>(static_cast<uint32_t>(hint) + static_cast<uint32_t>(i)) % pool::kRecordCount;
        const uint32_t m = record_address(pool, r);
        if (!(rd8(m + record::kFlags) & record::kLive)) {
            wr32(pool + pool::kHint, static_cast<uint32_t>(r + 1));
            g_eax = m;
            g_edx = static_cast<uint32_t>(r);
            vavodo_ret();
            return;
        }
    }
    g_eax = 0;
    g_edx = static_cast<uint32_t>(r);
    vavodo_ret();
}

// (time step): the frame's pass over every handler.
void sub_000C8010() {
    const uint32_t pool = g_ecx;
    wr32(pool + pool::kTimeStep, vavodo_arg(0));
    wr32(pool + pool::kVisited, 0);
    wr32(pool + pool::kUpdates, 0);
    wr32(pool + pool::kKind1Updates, 0);
    each_handler(pool, [](uint32_t h) {
        g_ecx = h;
        vavodo_call(sub_000C79B0, 0x000C8047);
    });
    vavodo_call_cdecl(sub_000E5200, 0x000C8048, {7});
    vavodo_ret(4);
}

// (sender): ends the sender's records of every kind but the timed ones.
void sub_000C8060() {
    const uint32_t pool = g_ecx, sender = vavodo_arg(0);
    each_handler(pool, [&](uint32_t h) {
        g_ecx = h;
        vavodo_call_args(sub_000C7970, 0x000C807A, {sender});
    });
    vavodo_ret(4);
}

// (sender): ends every record of the sender; eax = 0.
void sub_000C8090() {
    const uint32_t pool = g_ecx, sender = vavodo_arg(0);
    each_handler(pool, [&](uint32_t h) { cancel_in(h, sender, false); });
    g_eax = 0;
    vavodo_ret(4);
}

// Reset: every list emptied and its records' heads cleared; the counters
// cleared and, once, named on debug channel 7.
void sub_000C80D0() {
    const uint32_t pool = g_ecx;
    each_handler(pool, [](uint32_t h) {
        for (uint32_t m = rd32(h + handler::kHead); m;) {
            const uint32_t next = rd32(m + record::kNext);
            clear_head(m);
            m = next;
        }
        wr32(h + handler::kHead, 0);
        wr16(h + handler::kCount, 0);
    });
    wr32(pool + pool::kVisited, 0);
    wr32(pool + pool::kUpdates, 0);
    wr32(pool + pool::kKind1Updates, 0);
    if (rd8(pool::kRegisterCounters)) {
        wr8(pool::kRegisterCounters, 0);
        vavodo_call_cdecl(sub_000E51B0, 0x000C8149, {7, 0x0017B4B0, 2, pool + pool::kVisited});
        vavodo_call_cdecl(sub_000E51B0, 0x000C8158, {7, 0x0017B49C, 2, pool + pool::kUpdates});
        vavodo_call_cdecl(sub_000E51B0, 0x000C8167, {7, 0x0017B480, 2, pool + pool::kKind1Updates});
    }
    vavodo_ret();
}

// Handler base constructor: eax = this, ecx = 0.
void sub_000C77C0() {
    const uint32_t h = g_ecx;
    wr32(h + handler::kVtable, handler::kBaseVtable);
    wr32(h + handler::kHead, 0);
    wr16(h + handler::kCount, 0);
    g_eax = h;
    g_ecx = 0;
    vavodo_ret();
}

// A record of this kind, linked first in the list: eax the record or 0.
void sub_000C7950() {
    const uint32_t h = g_ecx;
    g_ecx = rd32(h + handler::kPool);
    vavodo_call(sub_000C7860, 0x000C795B);
    const uint32_t m = g_eax;
    if (m) {
        wr32(m + record::kNext, rd32(h + handler::kHead));
        wr32(h + handler::kHead, m);
        wr16(h + handler::kCount, static_cast<uint16_t>(rd16(h + handler::kCount) + 1));
    }
    g_ecx = h;
    g_eax = m;
    vavodo_ret();
}

// The frame's pass over one handler's list: finished records unlinked and
// returned, the others updated while their sender's three state flags are
// on. The walk goes on from the cursor, so an update may move records.
void sub_000C79B0() {
    const uint32_t h = g_ecx, pool = rd32(h + handler::kPool);
    uint32_t m;
    while ((m = rd32(h + handler::kHead)) && ended(m)) {
        wr32(h + handler::kHead, rd32(m + record::kNext));
        clear_head(m);
        count_down(h);
    }
    if (!m) {
        vavodo_ret();
        return;
    }
    wr32(h + handler::kCursor, m);
    if (sender_updated(m)) update(h, m, m, 0x000C7A17);
    add(pool + pool::kVisited);
    uint32_t prev = rd32(h + handler::kCursor);
    wr32(h + handler::kCursor, rd32(prev + record::kNext));
    while (const uint32_t c = rd32(h + handler::kCursor)) {
        if (ended(c)) {
            wr32(prev + record::kNext, rd32(c + record::kNext));
            clear_head(c);
            count_down(h);
        } else {
            if (sender_updated(c)) update(h, c, prev, 0x000C7A8A);
            prev = rd32(h + handler::kCursor);
        }
        wr32(h + handler::kCursor, rd32(prev + record::kNext));
        add(pool + pool::kVisited);
    }
    g_ecx = h;
    vavodo_ret();
}

// (sender): ends the sender's records of this kind but the timed ones;
// edx = 0.
void sub_000C7970() {
    cancel_in(g_ecx, vavodo_arg(0), true);
    g_edx = 0;
    vavodo_ret(4);
}

// (sender): the sender's record from the cursor on; else one before the
// cursor, moved to the end of the list; else the cursor.
void sub_000C77E0() {
    const uint32_t h = g_ecx, sender = vavodo_arg(0), cursor = rd32(h + handler::kCursor);
    for (uint32_t m = cursor; m; m = rd32(m + record::kNext)) {
        if (rd32(m + record::kSender) == sender) {
            g_eax = m;
            vavodo_ret(4);
            return;
        }
    }
    uint32_t before = 0;
    for (uint32_t m = rd32(h + handler::kHead); m && m != cursor; before = m, m = rd32(m + record::kNext)) {
        if (rd32(m + record::kSender) != sender) continue;
        const uint32_t next = rd32(m + record::kNext);
        if (before || next) {
            if (before)
                wr32(before + record::kNext, next);
            else
                wr32(h + handler::kHead, next);
            uint32_t last = before ? before : next;
            while (rd32(last + record::kNext)) last = rd32(last + record::kNext);
            wr32(last + record::kNext, m);
            wr32(m + record::kNext, 0);
        }
        g_eax = m;
        vavodo_ret(4);
        return;
    }
    g_eax = cursor;
    vavodo_ret(4);
}

// The pool's time step on the x87 stack; eax = the pool.
void sub_000C7AD0() {
    const uint32_t pool = rd32(g_ecx + handler::kPool);
    vavodo_fpush(rdf(pool + pool::kTimeStep));
    g_eax = pool;
    vavodo_ret();
}

// (time step): 1 when the record has ended (marking it where its rule says
// so), 0 while it runs.
void sub_000C78B0() {
    const uint32_t m = g_ecx;
    const float step = vavodo_argf(0);
    uint32_t flags = rd32(m + record::kFlags);
    if (!(flags & record::kLive)) wr32(m + record::kFlags, flags |= record::kEnded);
    if (flags & record::kEnded) {
        g_eax = 1;
        vavodo_ret(4);
        return;
    }
    const uint32_t rule = (flags >> record::kRuleShift) & 7;
    if (rule == record::kOneShot) {
        wr32(m + record::kFlags, flags | record::kEnded);
        g_eax = 1;
        vavodo_ret(4);
        return;
    }
    if (rule == 0 || rule == 4) {
        const uint32_t sender = rd32(m + record::kSender);
        if (sender && (rd32(sender + game_object::kClassFlags) & game_object::class_flag::kEntity)) {
            const uint32_t esi = g_esi;
            g_ecx = sender;
            g_edx = rd32(sender);
            g_esi = m;
            vavodo_vcall(sender, record::kRunningSlot, 0x000C7904);
            g_esi = esi;
            if ((g_eax & 0xFF) == 0) {
                g_eax = 1;
                vavodo_ret(4);
                return;
            }
        }
    }
    if ((flags & record::kRuleMask) == record::kRuleTimed) {
        const float left = vavodo_f32(static_cast<double>(rdf(m + record::kTimer)) - step);
        wrf(m + record::kTimer, left);
        if (vavodo_fcom(left, rdf(kZeroConstant)) == -1) {
            wr32(m + record::kFlags, flags | record::kEnded);
            g_eax = 1;
            vavodo_ret(4);
            return;
        }
    }
    g_eax = 0;
    vavodo_ret(4);
}
