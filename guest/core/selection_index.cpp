// The selection index (0, 1 or 2) that picks one of three text variants,
// and the date-format code each variant carries: its field order and its
// separator. Callers keep the index within 0 to 2; nothing here checks it.
#include "runtime/vavodo.h"

namespace {

const uint32_t kIndex = 0x8D2400, kCodes = 0x8D2404;
// The field order's case tables in the routine's code.
const uint32_t kOrderBytes = 0xF1014, kOrderCases = 0xF1004;

uint32_t selected_code() {
    return rd32(kCodes + 4 * rd32(kIndex));
}

}  // namespace

// Read the index.
void sub_000F0FA0() {
    g_eax = rd32(kIndex);
    vavodo_ret();
}

// Set the index (new index; the caller removes it): eax the new index.
void sub_000F0FB0() {
    const uint32_t index = vavodo_arg(0);
    wr32(kIndex, index);
    g_eax = index;
    vavodo_ret();
}

// The selected code.
void sub_000F0FC0() {
    g_eax = selected_code();
    vavodo_ret();
}

// The three codes differ: eax 0 only when all three are equal.
void sub_000F0F80() {
    const uint32_t a = rd32(kCodes), b = rd32(kCodes + 4), c = rd32(kCodes + 8);
    g_eax = a == b && b == c ? 0 : 1;
    vavodo_ret();
}

// Date-field order of the selected code: 2 for codes of 10 or more, else
// through the byte and word case tables.
void sub_000F0FD0() {
    const uint32_t code = selected_code();
    uint32_t order = 2;
    if (code < 10) {
        const uint32_t target = rd32(kOrderCases + 4 * rd8(kOrderBytes + code));
        switch (target) {
        case 0x000F0FEF: order = 1; break;
        case 0x000F0FF5: order = 0; break;
        case 0x000F0FF8: order = 3; break;
        case 0x000F0FFE: order = 2; break;
        default: vavodo_ijump(target); return;
        }
    }
    g_eax = order;
    vavodo_ret();
}

// Date separator of the selected code: '.' for codes 4 and 6, else '/'.
void sub_000F1020() {
    const uint32_t code = selected_code();
    vavodo_set_al(code == 4 || code == 6 ? '.' : '/');
    vavodo_ret();
}

// Whether the selected code is 0: eax 1 or 0, ecx the index, edx the code.
void sub_000F1040() {
    const uint32_t index = rd32(kIndex);
    const uint32_t code = rd32(kCodes + 4 * index);
    g_eax = code == 0 ? 1 : 0;
    g_ecx = index;
    g_edx = code;
    vavodo_ret();
}
