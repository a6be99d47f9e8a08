// The message kind handlers' tables of operations as far as they are known:
// one slot each, the per-record update the pool's frame pass calls (this =
// the handler, the record on the stack; pops 4). The one planter of them
// for the tests and the planted game (the game image holds the tables; a
// planted image has none, so the pass would call through zeros).
//
// Where each update comes from:
//  - The actors' kinds: 6 0x000B6330, 7 0x000B6550, 8 0x000B7420, 9
//    0x000B6D80; 24 the falling step 0x000B9530; 29 0x000B8A10, 30
//    0x000B87A0, 36 0x000B8AE0, 38 0x000B8C50, 39 0x000B89A0.
//  - The combat kinds: 1 the timer 0x000C2E20, 2 the tumble 0x000C2350, 14
//    0x000BFA60, 15 0x000C0230, 16 0x000BFC90, 17 0x000C03E0, 18 the shake
//    0x000C0F00, 19 0x000BFF60, 22 the turn 0x000C1710, 25 the attack box
//    step 0x000BE0D0, 26 the target sense step 0x000BAD10, 28 0x000BF090,
//    31 0x000BF160, 32 0x000BF260, 33 0x000BF6A0, 34 0x000C07C0, 35
//    0x000C0B90, 37 the repeating timer 0x000C2E70.
//  - By the record's form: 23, the message every character keeps that
//    carries nothing but its sender, is the movement resolution 0x000BC750
//    (an update whose record holds only the actor to resolve); 27, the
//    one-shot record of the object to look at, the line check 0x000BC340.
// Unnamed, traps: the brain-bound kinds 3, 4, 5, 10, 11 and 12/13 (served
// by four updates and the target watch, which one for which is the
// image's), and 20 and 21 (the two pushes nothing posts; which of their
// two updates each runs is not given).
#pragma once
#include <cstdint>

namespace vavodo_test {

struct MessageKindTable {
    static constexpr uint32_t kKinds = 39;  // kinds 1 .. 39
    static constexpr uint32_t kUpdatePops = 4;

    struct Kind {
        uint32_t kind, vtable, update;  // update 0: not named
    };
    // In kind order; kinds 12 and 13 share one table.
    static constexpr Kind kTable[kKinds] = {
        {1, 0x0017B0AC, 0x000C2E20},  {2, 0x0017B080, 0x000C2350},  {3, 0x0017AF80, 0},
        {4, 0x0017AF88, 0},           {5, 0x0017AF90, 0},           {6, 0x0017AF64, 0x000B6330},
        {7, 0x0017AF6C, 0x000B6550},  {8, 0x0017AF60, 0x000B7420},  {9, 0x0017AF70, 0x000B6D80},
        {10, 0x0017AF74, 0},          {11, 0x0017AF78, 0},          {12, 0x0017AF7C, 0},
        {13, 0x0017AF7C, 0},          {14, 0x0017B054, 0x000BFA60}, {15, 0x0017B060, 0x000C0230},
        {16, 0x0017B058, 0x000BFC90}, {17, 0x0017B064, 0x000C03E0}, {18, 0x0017B070, 0x000C0F00},
        {19, 0x0017B05C, 0x000BFF60}, {20, 0x0017B074, 0},          {21, 0x0017B07C, 0},
        {22, 0x0017B078, 0x000C1710}, {23, 0x0017AFDC, 0x000BC750}, {24, 0x0017AFCC, 0x000B9530},
        {25, 0x0017AFD0, 0x000BE0D0}, {26, 0x0017AFD4, 0x000BAD10}, {27, 0x0017AFD8, 0x000BC340},
        {28, 0x0017B03C, 0x000BF090}, {29, 0x0017AFB0, 0x000B8A10}, {30, 0x0017AFA4, 0x000B87A0},
        {31, 0x0017B040, 0x000BF160}, {32, 0x0017B044, 0x000BF260}, {33, 0x0017B048, 0x000BF6A0},
        {34, 0x0017B068, 0x000C07C0}, {35, 0x0017B06C, 0x000C0B90}, {36, 0x0017AFB4, 0x000B8AE0},
        {37, 0x0017B0B0, 0x000C2E70}, {38, 0x0017AFB8, 0x000B8C50}, {39, 0x0017AFBC, 0x000B89A0},
    };

    static constexpr uint32_t update_of(uint32_t kind) {
        return kind >= 1 && kind <= kKinds ? kTable[kind - 1].update : 0;
    }

    // Hands each kind's table slot to `named(at, update)` or, unnamed, to
    // `unnamed(at, kind, pops)`; a table two kinds share is handed once.
    template <class Named, class Unnamed>
    static void plant_each(Named&& named, Unnamed&& unnamed) {
        for (uint32_t k = 0; k < kKinds; k++) {
            if (k > 0 && kTable[k].vtable == kTable[k - 1].vtable) continue;
            if (kTable[k].update != 0)
                named(kTable[k].vtable, kTable[k].update);
            else
                unnamed(kTable[k].vtable, kTable[k].kind, kUpdatePops);
        }
    }
};

}  // namespace vavodo_test
