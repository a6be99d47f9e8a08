// Settings by name and the settings file object: a table of up to 64 named
// values (never filled by the game itself: the program answers lookups from
// its own settings), a text buffer, and byte reads from one resource slot.
#include "guest/crt/crt.h"
#include "runtime/vavodo.h"

namespace {

// SettingsFile at g:0x4B8FC0 and its fields.
const uint32_t kSettingsFile = 0x4B8FC0;
const uint32_t kTableWord = 552, kEntryCount = 556, kEntries = 560, kEntryBytes = 72, kTextBuffer = 5168,
               kWritePosition = 9264, kSlot = 9268, kStatus = 9272;
const uint32_t kSetUpByte = 0x4B8FB8;
// Virtual tables in the game image.
const uint32_t kBaseVtable = 0x17BB88, kVtable = 0x17C15C;
// The short text the reset copies into +288.
const uint32_t kShortText = 0x17C2FC;

}  // namespace

// Lookup (name): eax = the address of the value, or 0. Case does not matter.
void sub_000E3AF0_gen() {
    const uint32_t name = vavodo_arg(0);
    const int32_t count = static_cast<int32_t>(rd32(kSettingsFile + kEntryCount));
    for (int32_t i = 0; i < count; i++) {
        const uint32_t entry = kSettingsFile + kEntries + kEntryBytes * static_cast<uint32_t>(i);
        vavodo_call_cdecl(sub_001012E4, 0x000E3AF1, {entry + 8, name});
        if (g_eax == 0) {
            g_eax = rd32(entry + 4);
            vavodo_ret();
            return;
        }
    }
    g_eax = 0;
    vavodo_ret();
}

// Table set-up: empty table, write position at the buffer's start, slot 0;
// eax = 0.
void sub_000E3AC0() {
    wr32(kSettingsFile + kEntryCount, 0);
    wr32(kSettingsFile + kTableWord, 0);
    wr32(kSettingsFile + kWritePosition, kSettingsFile + kTextBuffer);
    wr32(kSettingsFile + kSlot, 0);
    wr8(kSetUpByte, 1);
    g_eax = 0;
    vavodo_ret();
}

// Base constructor: ecx this; eax = this.
void sub_000E5DD0() {
    const uint32_t self = g_ecx;
    wr32(self, kBaseVtable);
    wr32(self + 544, 0);
    wr32(self + 548, 0);
    g_eax = self;
    vavodo_ret();
}

// Constructor: ecx this; eax = this.
void sub_000E3A70() {
    const uint32_t self = g_ecx;
    vavodo_call(sub_000E5DD0, 0x000E3A71);
    wr32(self, kVtable);
    g_eax = self;
    vavodo_ret();
}

// Base-part destructor (run at exit): ecx this.
void sub_000E3A90() {
    wr32(g_ecx, kBaseVtable);
    vavodo_ret();
}

// Destroying destructor: ecx this; (flags): bit 0 frees the object;
// eax = this; pops 4.
void sub_000E3AA0() {
    const uint32_t self = g_ecx, flags = vavodo_arg(0);
    wr32(self, kBaseVtable);
    if (flags & 1) vavodo_call_cdecl(crt_operator_delete, 0x000E3AA1, {self});
    g_eax = self;
    vavodo_ret(4);
}

// Reset of the base fields (reached through the virtual table): ecx this;
// eax = 0.
void sub_000E5DF0() {
    const uint32_t self = g_ecx;
    wr8(self + 8, 0);
    wr8(self + 9, 0);
    wr32(self + 12, 0);
    wr32(self + 16, 0);
    wr8(self + 20, 0);
    wr32(self + 276, 1);
    wr32(self + 280, 1);
    wr32(self + 284, 0);
    for (uint32_t i = 0; i < 3; i++) wr8(self + 288 + i, rd8(kShortText + i));
    g_eax = 0;
    vavodo_ret();
}

// Read one byte from the object's resource slot: ecx this; (address);
// al = 1 and status 0 when a byte came, else al = 0 and status 2; pops 4.
void sub_000E3B40() {
    const uint32_t self = g_ecx, address = vavodo_arg(0);
    vavodo_call_cdecl(sub_000E71A0, 0x000E3B41, {rd32(self + kSlot), address, 1});
    const bool read = (g_eax & 0xFF) != 0;
    wr32(self + kStatus, read ? 0 : 2);
    g_eax = read ? 1 : 0;
    vavodo_ret(4);
}

// Step back one byte: ecx this; (word, passed on): al = 1 when virtual slot 4
// answers 2, else whether the slot's step back succeeded; pops 4.
void sub_000E3B80() {
    const uint32_t self = g_ecx, word = vavodo_arg(0);
    vavodo_vcall(self, 0x10, 0x000E3B81);
    if (g_eax == 2) {
        g_eax = 1;
        vavodo_ret(4);
        return;
    }
    vavodo_call_cdecl(sub_000E7200, 0x000E3B82, {rd32(self + kSlot), word});
    g_eax = (g_eax & 0xFF) != 0 ? 1 : 0;
    vavodo_ret(4);
}

// Read status: ecx this; eax = the status word.
void sub_000E3BC0() {
    g_eax = rd32(g_ecx + kStatus);
    vavodo_ret();
}
