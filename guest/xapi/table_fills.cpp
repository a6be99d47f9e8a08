// The static initialisers that give global tables their start values in
// place: cleared record arrays, marker fields, an identity matrix and part of
// the screen element records. They call nothing.
#include <bit>

#include "runtime/vavodo.h"

namespace {

// A run of zero words through the guest's string store, which walks down
// from `address` when the direction flag is set. Leaves eax and ecx 0.
void clear_words(uint32_t address, uint32_t count) {
    vavodo_push32(g_edi);
    g_eax = 0;
    g_ecx = count;
    g_edi = address;
    vavodo_rep_stos(4);
    g_edi = vavodo_pop32();
}

// --- the screen element records ------------------------------------------------

inline constexpr uint32_t kScreenElements = 0x001B1668;  // 32-byte records

uint32_t element(uint32_t i) { return kScreenElements + 32 * i; }

// S, once per initialiser.
float element_scale() { return rdf(0x0017B52C) * rdf(0x0018AC34); }

struct ElementWords {
    uint32_t number, id;
    int32_t x, y;
};

void write_element(uint32_t i, const ElementWords& w, uint32_t scale, uint32_t zero) {
    const uint32_t r = element(i);
    wr32(r + 0, w.number);
    wr32(r + 4, w.id);
    wr32(r + 8, static_cast<uint32_t>(w.x));
    wr32(r + 12, static_cast<uint32_t>(w.y));
    wr32(r + 16, scale);
    wr32(r + 20, zero);
    wr32(r + 24, zero);
    wr32(r + 28, zero);
}

constexpr ElementWords kElements26to33[] = {
    {26, 314, 0, 0}, {27, 389, 320, 240}, {28, 421, 91, 378}, {29, 422, 535, 378},
    {30, 433, 0, 0}, {31, 447, 136, 129}, {32, 446, 504, 129}, {33, 314, 0, 0},
};
constexpr ElementWords kElements34to38[] = {
    {34, 434, 320, 240}, {35, 449, 121, -1}, {36, 448, 618, 115}, {37, 450, -18, 335}, {38, 451, 537, 453},
};
constexpr ElementWords kElements80to84[] = {
    {41, 449, 125, 5}, {42, 448, 623, 123}, {43, 450, -10, 325}, {44, 451, 528, 451}, {45, 433, 0, 0},
};

// From record 33's last four words on: eax for every zero, edx for record
// 34's +12, the x87 top as a single for +16 of records 35 to 38; one pop.
void elements_from_33_tail() {
    const uint32_t zero = g_eax;
    const uint32_t scale = std::bit_cast<uint32_t>(vavodo_f32(vavodo_st(0)));
    const uint32_t r33 = element(33);
    for (uint32_t off = 16; off <= 28; off += 4) wr32(r33 + off, zero);
    for (uint32_t k = 0; k < 5; k++) {
        const ElementWords& w = kElements34to38[k];
        const uint32_t r = element(34 + k);
        wr32(r + 0, w.number);
        wr32(r + 4, w.id);
        wr32(r + 8, static_cast<uint32_t>(w.x));
        wr32(r + 12, k == 0 ? g_edx : static_cast<uint32_t>(w.y));
        if (k != 0) wr32(r + 16, scale);  // record 34's scale is written before this point
        wr32(r + 20, zero);
        wr32(r + 24, zero);
        wr32(r + 28, zero);
    }
    vavodo_fpop();
}

}  // namespace

// Records 25 (scale only) to 38; leaves 0, 129, 240 in eax, ecx, edx.
void sub_00111EB0() {
    const float s = element_scale();
    const uint32_t scale = std::bit_cast<uint32_t>(s);
    wr32(element(25) + 16, scale);
    wr32(element(25) + 28, 0);
    for (uint32_t k = 0; k < 7; k++) write_element(26 + k, kElements26to33[k], 0, 0);
    const uint32_t r33 = element(33);
    wr32(r33 + 0, kElements26to33[7].number);
    wr32(r33 + 4, kElements26to33[7].id);
    wr32(r33 + 8, 0);
    wr32(r33 + 12, 0);
    wr32(element(34) + 16, scale);
    g_eax = 0;
    g_ecx = 129;
    g_edx = 240;
    vavodo_fpush(s);
    elements_from_33_tail();
    vavodo_ret();
}

// Entered inside sub_00111EB0 with eax, edx and the x87 top as its values.
void sub_00112078() {
    elements_from_33_tail();
    vavodo_ret();
}

// Records 79 (scale only) to 84; leaves 0 and 451 in eax and ecx.
void sub_001121C0() {
    const uint32_t scale = std::bit_cast<uint32_t>(element_scale());
    wr32(element(79) + 16, scale);
    wr32(element(79) + 28, 0);
    for (uint32_t k = 0; k < 5; k++) write_element(80 + k, kElements80to84[k], k < 4 ? scale : 0, 0);
    g_eax = 0;
    g_ecx = 451;
    vavodo_ret();
}

// --- record arrays ------------------------------------------------------------

void sub_0010AA50() {
    for (uint32_t a = 0x003ABD20; a < 0x003ABD20 + 1000 * 24; a += 4) wr32(a, 0);
    vavodo_ret();
}

void sub_0010AB50() {
    for (uint32_t i = 0; i < 1000; i++) {
        const uint32_t w = 0x003B1B54 + 72 * i;
        wr32(w, 0);
        wr32(w + 4, 0);
        wr32(w + 8, 0);
        wr32(w + 12, 0);
        wr32(w + 16, 0xFFFFFFFF);
        wr8(w + 20, 0);
    }
    vavodo_ret();
}

void sub_0010BB90() {
    clear_words(0x004105D4, 256);
    vavodo_ret();
}

void sub_0010BF30() {
    clear_words(0x00410A64, 256);
    wr32(0x00410A60, 0);
    vavodo_ret();
}

void sub_0010C2F0() {
    for (uint32_t i = 0; i < 512; i++) {
        const uint32_t r = 0x0041CC18 + 12 * i;
        wr32(r, 0);
        wr32(r + 4, 0);
        wr16(r + 8, 0xFFFF);  // bytes +10 and +11 are not the table's to set
    }
    vavodo_ret();
}

void sub_0010C320() {
    for (uint32_t i = 0; i < 256; i++) {
        const uint32_t r = 0x0041E420 + 16 * i;
        wr32(r, 3);
        wr32(r + 4, 0);
        wr32(r + 8, 0);
        wr32(r + 12, 0);
    }
    vavodo_ret();
}

void sub_0010C350() {
    clear_words(0x004204B0, 32);
    vavodo_ret();
}

void sub_0010E9C0() {
    for (uint32_t i = 0; i < 10; i++) {
        const uint32_t r = 0x00439A64 + 64 * i;
        wr32(r, 0);
        wr32(r + 4, 0);
        wr32(r + 8, 0);
    }
    vavodo_ret();
}

void sub_00111170() {
    for (uint32_t i = 0; i < 50; i++) {
        const uint32_t r = 0x0043BD80 + 40 * i;
        wr32(r, 0);
        wr32(r + 4, 0);
        wr32(r + 8, 0);
        wr32(r + 12, 0x3F800000);  // 1.0
        wr32(r + 16, 0);
        wr32(r + 20, 0);
        wr8(r + 24, 0);
        wr8(r + 36, 0);
    }
    vavodo_ret();
}

void sub_001123E0() {
    clear_words(0x004A033C, 16);
    vavodo_ret();
}

// The checkpoint record's five words; leaves eax 0.
void sub_00112A30() {
    g_eax = 0;
    for (uint32_t a = 0x001BB370; a <= 0x001BB380; a += 4) wr32(a, g_eax);
    vavodo_ret();
}

// The identity matrix, built on an aligned area of the guest stack and moved
// with the string move (direction as the flag says); leaves ecx 0.
void sub_00109A90() {
    vavodo_frame f{{VAVODO_SAVE_ESI, VAVODO_SAVE_EDI, VAVODO_SAVE_END, VAVODO_SAVE_END}, 64, 1, 0, 0, 0};
    vavodo_frame_enter(&f);
    for (uint32_t k = 0; k < 16; k++) wr32(f.local(4 * k), k % 5 == 0 ? 0x3F800000u : 0u);
    g_esi = f.local(0);
    g_edi = 0x002011A0;
    g_ecx = 16;
    vavodo_rep_movs(4);
    vavodo_frame_leave(&f, 0);
}
