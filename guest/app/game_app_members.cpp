// The application object's construction and destruction: twelve screen
// members in offset order and back, with the exception-state word on the
// frame counting how many are built.
#include "runtime/vavodo.h"

namespace {

const uint32_t kHandler = 0x001085C7;

struct Member {
    uint32_t offset;
    vavodo_fn construct, destroy;
};

// GameApp's screens in offset order.
const Member kMembers[] = {
    {8, sub_000746F0, sub_0006DF50},     {1036, sub_00071200, sub_0006DF50},  {13416, sub_000784B0, sub_0006DF50},
    {14436, sub_00079210, sub_0006DF50}, {14968, sub_0007A970, sub_0006DF50}, {15488, sub_0007F400, sub_0006DF50},
    {16016, sub_0007C2B0, sub_0007B5B0}, {35968, sub_0007D400, sub_0006DF50}, {36984, sub_0007EB80, sub_0006DF50},
    {38004, sub_00071910, sub_0006DF50}, {39544, sub_0006E540, sub_0006DF50}, {41476, sub_0007F810, sub_0006DF50},
};
const uint32_t kMemberCount = sizeof kMembers / sizeof kMembers[0];

}  // namespace

// ecx this; eax this. The state word is 0 after the first member and one
// more after each further one, 10 while the last is built.
void sub_000DFC60() {
    const uint32_t self = g_ecx;
    const uint32_t record = vavodo_seh_link(kHandler, 0xFFFFFFFF);
    for (uint32_t i = 0; i < kMemberCount; i++) {
        g_ecx = self + kMembers[i].offset;
        vavodo_call(kMembers[i].construct, 0x000DFC61 + i);
        if (i + 1 < kMemberCount) vavodo_seh_state(record, i);
    }
    vavodo_seh_unlink(record);
    g_esp = record + 12;
    g_eax = self;
    vavodo_ret();
}

// ecx this. Reverse order; the state word is one below the member's index
// while it is destroyed (10 for the last member, -1 for the first).
void sub_000DFD50() {
    const uint32_t self = g_ecx;
    const uint32_t record = vavodo_seh_link(kHandler, 0xFFFFFFFF);
    for (uint32_t i = kMemberCount; i-- > 0;) {
        vavodo_seh_state(record, i - 1);
        g_ecx = self + kMembers[i].offset;
        vavodo_call(kMembers[i].destroy, 0x000DFD51 + (kMemberCount - 1 - i));
    }
    vavodo_seh_unlink(record);
    g_esp = record + 12;
    vavodo_ret();
}
