// The two sound class switches: a code in eax picks a branch of the game's
// jump table (read from the image at each call), and each branch answers a
// fixed class in eax. A table word that is no known branch goes on at that
// guest address through the indirect path.
#include "runtime/vavodo.h"

namespace {

const uint32_t kFirstIndexes = 0x000C2F30, kFirstBranches = 0x000C2F10, kFirstLast = 96;
const uint32_t kSecondBranches = 0x000C2FE8, kSecondLast = 14;
const uint32_t kNone = 0xFFFFFFFF, kSecondOutside = 7;

void answer(uint32_t value) {
    g_eax = value;
    vavodo_ret();
}

}  // namespace

// eax code 0 … 96 (unsigned; others -1): eax the class of its branch.
void sub_000C2ED0() {
    const uint32_t code = g_eax;
    if (code > kFirstLast) return answer(kNone);
    const uint32_t branch = rd32(kFirstBranches + 4 * static_cast<uint32_t>(rd8(kFirstIndexes + code)));
    switch (branch) {
        case 0x000C2EE3: return answer(0);
        case 0x000C2EE6: return answer(1);
        case 0x000C2EEC: return answer(2);
        case 0x000C2EF2: return answer(4);
        case 0x000C2EF8: return answer(3);
        case 0x000C2EFE: return answer(8);
        case 0x000C2F04: return answer(5);
        case 0x000C2F0A: return answer(kNone);
        default: vavodo_ijump(branch); return;
    }
}

// eax code 0 … 14 (unsigned; others 7): eax the class of its branch.
void sub_000C2FA0() {
    const uint32_t code = g_eax;
    if (code > kSecondLast) return answer(kSecondOutside);
    const uint32_t branch = rd32(kSecondBranches + 4 * code);
    switch (branch) {
        case 0x000C2FAC: return answer(3);
        case 0x000C2FB2: return answer(2);
        case 0x000C2FB8: return answer(1);
        case 0x000C2FBE: return answer(6);
        case 0x000C2FC4: return answer(9);
        case 0x000C2FCA: return answer(8);
        case 0x000C2FD0: return answer(0);
        case 0x000C2FD3: return answer(5);
        case 0x000C2FD9: return answer(4);
        case 0x000C2FDF: return answer(7);
        default: vavodo_ijump(branch); return;
    }
}
