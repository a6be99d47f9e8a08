// The front-end screen base class: its constructor, destructor body and
// scalar deleting destructor, and the reset of a 152-byte record that lies
// beside it in the image.
#include "guest/text/frontend_screen.h"

#include "runtime/vavodo.h"

using namespace text;

namespace {

using S = FrontEndScreen;

constexpr uint32_t kRecordBytes = 152, kKeptWord = 0x5C;

}  // namespace

// ecx screen: the base vtable, next screen 0, word 0, byte 0; eax this.
void sub_0006DE80() {
    const uint32_t self = g_ecx;
    wr32(self + S::kVtable, S::kBaseVtable);
    wr32(self + S::kNextScreen, 0);
    wr32(self + S::kWord, 0);
    wr8(self + S::kByte, 0);
    g_eax = self;
    vavodo_ret();
}

// ecx screen; (flags): the base vtable again, freed when bit 0 is set; eax this.
void sub_0006DEA0() {
    const uint32_t self = g_ecx, flags = vavodo_arg(0);
    wr32(self + S::kVtable, S::kBaseVtable);
    if (flags & 1) vavodo_call_cdecl(sub_000FFDE6, 0x0006DEA1, {self});
    g_eax = self;
    vavodo_ret(4);
}

// ecx record: zeroes its words but the one at +0x5C; eax 0.
void sub_0006DEC0() {
    const uint32_t record = g_ecx;
    for (uint32_t at = 0; at < kRecordBytes; at += 4)
        if (at != kKeptWord) wr32(record + at, 0);
    g_eax = 0;
    vavodo_ret();
}

// ecx screen: the destructor body of the base, the base vtable again.
void sub_0006DF50() {
    wr32(g_ecx + S::kVtable, S::kBaseVtable);
    vavodo_ret();
}
