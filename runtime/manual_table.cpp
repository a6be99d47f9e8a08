// The manual lookup table: asked before the dispatch table by every indirect
// call, so these host functions win over table entries at the same address.
#include "runtime/guest_memmove.h"
#include "runtime/placeholders.h"

// Host functions of the manual table that the ABI manifest provides (built,
// or generated as stubs and forwarders until their owners are built).
void sub_0001B580();
void sub_0001B740();
void sub_0004E890();
void sub_0008FB60();
void sub_000CC9C0();
void sub_000CCA50();
void sub_000CF450();
void sub_000E3350();
void sub_000E3AF0();
void sub_000E6080();
void sub_000E60B0();
void sub_000E6AC0();
void sub_00117AD0();
void sub_0011A710();
void sub_0011A740();
void sub_0011A8E0();
void sub_0011C522();
void sub_0011DA80();
void sub_0012F10A();
void sub_00134940();

vavodo_fn marrowgate_lookup_manual(uint32_t address) {
    switch (address) {
    case 0x0001B580: return sub_0001B580;
    case 0x0001B740: return sub_0001B740;
    case 0x0004E890: return sub_0004E890;
    case 0x0008FB60: return sub_0008FB60;
    case 0x000CC9C0: return sub_000CC9C0;
    case 0x000CCA50: return sub_000CCA50;
    case 0x000CF450: return sub_000CF450;
    case 0x000E3350: return sub_000E3350;
    case 0x000E3AF0: return sub_000E3AF0;
    case 0x000E6080: return sub_000E6080;
    case 0x000E60B0: return sub_000E60B0;
    case 0x000E6AC0: return sub_000E6AC0;
    case 0x00100F50: return sub_00100F50;
    case 0x001010AC: return mk_memcpy_fwd0;
    case 0x001010B4: return mk_memcpy_fwd1;
    case 0x001010C0: return mk_memcpy_fwd2;
    case 0x001010D4: return mk_memcpy_fwd3;
    case 0x001011EC: return mk_memcpy_case_001011EC;
    case 0x001011F4: return mk_memcpy_case_001011F4;
    case 0x00101248: return mk_memcpy_bwd0;
    case 0x00101250: return mk_memcpy_bwd1;
    case 0x00101260: return mk_memcpy_bwd2;
    case 0x00101274: return mk_memcpy_bwd3;
    case 0x00117AD0: return sub_00117AD0;
    case 0x0011A710: return sub_0011A710;
    case 0x0011A740: return sub_0011A740;
    case 0x0011A8E0: return sub_0011A8E0;
    case 0x0011C522: return sub_0011C522;
    case 0x0011DA80: return sub_0011DA80;
    case 0x0012F10A: return sub_0012F10A;
    case 0x00134940: return sub_00134940;
    default: return nullptr;
    }
}
