// GuestSnapshot: a copy of guest RAM, the contiguous window and the calling
// thread's guest registers, to show what a call changed besides what its
// test expects (a routine that should do nothing, or write only its record).
//
//   GuestSnapshot before;
//   GuestCall(0x0011A710).eax(g_eax).ecx(g_ecx).edx(g_edx).run();
//   EXPECT_EQ(before.changes({{g_esp - 4, g_esp}}), "");  // but the return address
//
// GuestCall poisons the x87 slot below the top: a test that compares the
// x87 stack writes kPoisonX87 there before it takes the snapshot.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace vavodo_test {

// Guest bytes [first, end) a comparison leaves out.
struct GuestSpan {
    uint32_t first, end;
};

class GuestSnapshot {
public:
    GuestSnapshot();
    ~GuestSnapshot();
    GuestSnapshot(const GuestSnapshot&) = delete;
    GuestSnapshot& operator=(const GuestSnapshot&) = delete;

    // What differs now, outside `skip`: the first few changed byte runs of
    // guest memory and every changed register (eax, ecx and edx only with
    // `scratch`), one per line; "" when none.
    std::string changes(std::initializer_list<GuestSpan> skip = {}, bool scratch = true) const;

private:
    struct Regs {
        uint32_t gpr[7], fs_base, ebp, seh_ebp, df, fp_top, fp_cw, fp_cc, eflags;
        int32_t fp_cmp;
        uint64_t fp[8], mm[8], xmm[8][2];
    };
    static Regs read_regs();
    Regs regs_;
    std::vector<uint8_t> ram_, contiguous_;  // from a pool: fresh pages cost a fault each
};

}  // namespace vavodo_test
