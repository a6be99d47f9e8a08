// The cast commands' lookups of a level object by its id: a walk over a few
// type buckets of the main object database (not the id table), so the first
// match in walk order wins: buckets by rising number, each from its newest
// object to its oldest.
//
// Frame of both: a 16-byte ObjectIterator {table, current, bucket, mask},
// below it the saved esi and edi. With the registers saved, [esp] holds the
// saved edi, [esp+4] the saved esi, [esp+8] the iterator, [esp+24] the return
// address and [esp+28] the id.
#include "guest/objects/cast_actor.h"
#include "guest/objects/cutscene_layout.h"
#include "runtime/vavodo.h"

using cutscene::kDatabaseWord;
using game_object::kId;

namespace {

// Starts the iterator below the return address: esp lowered by 16, its table
// and mask stored, edx the table and ecx the first bucket, as the entry into
// the head read expects them.
void open_iterator(uint32_t first, uint32_t mask) {
    g_esp -= 16;
    g_edx = rd32(kDatabaseWord);
    wr32(g_esp, g_edx);
    wr32(g_esp + 12, mask);
    g_ecx = first;
}

// From the head read (state of open_iterator) to the result in eax, the
// registers still saved. The iterator always holds the object after the one
// compared, fetched before the compare. `ra` is the return address of the
// first walk call, ra + 1 the second's.
void search(uint32_t ra) {
    g_eax = rd32(g_edx + 4 * g_ecx);
    vavodo_push32(g_esi);
    vavodo_push32(g_edi);
    const uint32_t it = g_esp + 8;
    const uint32_t db = g_edx, mask = rd32(it + 12);
    wr32(it + 4, g_eax);
    wr32(it + 8, g_ecx);
    g_edi = rd32(g_esp + 28);
    g_esi = g_eax;
    if (g_esi == 0) {
        g_ecx = db;
        vavodo_call_args(sub_000196D0, ra, {0, mask, it + 8});
        g_esi = g_eax;
        wr32(it + 4, g_esi);
        if (g_esi == 0) return;
    }
    for (;;) {
        g_ecx = db;
        vavodo_call_args(sub_000196D0, ra + 1, {g_esi, mask, it + 8});
        wr32(it + 4, g_eax);
        if (rd32(g_esi + kId) == g_edi) {
            g_eax = g_esi;
            return;
        }
        if (g_eax == 0) return;
        g_esi = g_eax;
    }
}

// Restores edi and esi, drops the iterator and returns eax popping the id.
void leave() {
    g_edi = vavodo_pop32();
    g_esi = vavodo_pop32();
    g_esp += 16;
    vavodo_ret(4);
}

}  // namespace

// Buckets 2, 3 and 23, with the entry 0x0001A143 at the head read: edx the
// table, ecx 2, the iterator's table and mask stored, esi and edi not yet
// saved.
static void body_0001A120(int at) {
    switch (at) {
    case 0: break;
    case 1: goto head_read;
    }
    open_iterator(2, 0x0080000C);
    VAVODO_LABEL(0x0001A143);
head_read:
    search(0x0001A121);
    leave();
}

// (id): eax the object of buckets 2, 3 or 23 with that id, or 0; esi and edi
// kept; pops 4.
void sub_0001A120() {
    body_0001A120(0);
}
void sub_0001A143() {
    body_0001A120(1);
}

// Buckets 7 and 24, with the entry 0x0001A27B at the not-found exit: esp at
// the saved edi.
static void body_0001A1E0(int at) {
    switch (at) {
    case 0: break;
    case 1: goto not_found;
    }
    open_iterator(7, 0x01000080);
    search(0x0001A1E1);
    if (g_eax != 0) {
        leave();
        return;
    }
    VAVODO_LABEL(0x0001A27B);
not_found:
    g_eax = 0;
    leave();
}

// (id): eax the object of buckets 7 or 24 with that id, or 0; esi and edi
// kept; pops 4.
void sub_0001A1E0() {
    body_0001A1E0(0);
}
void sub_0001A27B() {
    body_0001A1E0(1);
}

// The five filler bytes before the routine fall into it.
void sub_0001A1DB() {
    body_0001A1E0(0);
}
