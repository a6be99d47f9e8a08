// The menu box setter and the kind-1 package screen's set-up and leave.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "answered_fakes.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using Call = screens_test::AnsweredFakes::Call;

namespace VAVODO_TEST_FILE {

// Checks the routine that stores a four-word box at fixed addresses, then the set-up and leave of
// a screen that loads a package of pictures. The box test reads memory and the registers left
// behind. The package tests run the real routines on fakes that log their calls, with the asset
// rows supplied through a table the test fills before the call.
class MenuBox : public GuestCodeTest {};

TEST_F(MenuBox, KeepsTheLastBoxStored) {
    const uint32_t boxes[][4] = {{10, 20, 300, 40}, {0xFFFFFFF6, 0, 0, 0x7FFFFFFF}};
    for (const auto& b : boxes) {
        // The registers are compared too, since the routine leaves the fourth word in eax, the
        // second in ecx and the third in edx. The second box holds -10 and the largest positive
        // int, which must be stored unchanged.
        const GuestCallResult r =
            GuestCall(0x0007E500).args({b[0], b[1], b[2], b[3]}).pops(0).result(Result::Regs).run();
        EXPECT_EQ(r.eax, b[3]);
        EXPECT_EQ(r.ecx, b[1]);
        EXPECT_EQ(r.edx, b[2]);
        for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rd32(0x3A7840 + 4 * k), b[k]) << k;
    }
    EXPECT_EQ(rd32(0x3A7850), 0u);
}

class PackageScreen : public GuestCodeTest {
protected:
    // package_list receives the address of assets_, so a test fills the rows after this set-up and
    // before it runs the guest code.
    void SetUp() override {
        GuestCodeTest::SetUp();
        self_ = heap(0x400);
        ImagePlanter().u32(0x1B0938, 0x3579).u32(0x174054, 0x3E4CCCCD);
        const struct {
            uint32_t address, pops, args;
        } list[] = {{0xD3C00, 0, 2}, {0xD3B50, 0, 2},
                    {0xE47D0, 0, 0}, {0x3F120, 0, 0}, {0x3ED40, 0, 1}, {0x3FC60, 0, 1}, {0x3EBE0, 12, 3},
                    {0xE7340, 0, 1}, {0xE8320, 0, 0}};
        for (const auto& f : list) fakes_.add(f.address, f.pops, f.args);
        fakes_.package_list(&assets_);
        fakes_.picture_loader(heap(16), heap(0x40));
    }
    std::vector<Call> without_ecx(std::vector<Call> calls, std::set<uint32_t> keep = {}) const {
        for (Call& c : calls)
            if (!keep.count(c[0])) c[1] = 0;
        return calls;
    }
    uint32_t self_ = 0;
    screens_test::AnsweredFakes fakes_;
    std::vector<std::vector<uint32_t>> assets_;
};

TEST_F(PackageScreen, SetUpLoadsThePicturesFontsAndFades) {
    // Junk in the nine slots shows that set-up clears them: those without a picture must read 0
    // afterwards.
    for (uint32_t k = 0; k < 9; k++) wr32(0x4AB454 + 4 * k, 0xEEEE);
    wr32(0x4AB478, 0xABCD);  // the word after the slots
    wr32(self_ + 0x3D0, 2), wr32(self_ + 0x3E0, 3), wr8(self_ + 0x3F8, 1);
    // Value 8 is the last valid slot and value 9 the first one beyond. Its slot address would be
    // 0x4AB454 + 4 * 9 = 0x4AB478, the word marked 0xABCD, so the store must be dropped, although
    // the picture is still loaded.
    assets_ = {{0x100, 0, 350}, {0x101, 8, 350}, {0x102, 9, 350}, {0x103, 4, 351}, {0x104, 2, 700}};
    testing::internal::CaptureStderr();
    GuestCall(0x0007E530).ecx(self_).pops(0).result(Result::None).run();
    const std::string log = testing::internal::GetCapturedStderr();
    for (uint32_t k = 0; k < 9; k++)
        EXPECT_EQ(rd32(0x4AB454 + 4 * k), k == 0 ? 0xD100u : k == 8 ? 0xD101u : 0u) << k;
    EXPECT_EQ(rd32(0x4AB478), 0xABCDu);
    EXPECT_NE(log.find("[SCREEN] asset value 9 beyond the 9 slots"), std::string::npos) << log;
    std::vector<Call> picked;
    for (const Call& c : fakes_.log)
        if (c[0] != 0xD3A10 && c[0] != 0xD3BB0 && c[0] != 0xD3B00 && c[0] != 0xD3B50) picked.push_back(c);
    EXPECT_EQ(without_ecx(picked, {0x3EBE0}),
              (std::vector<Call>{{0xD3C00, 0, 0x3579, 1},
                                 {0x102C, 0, 0x100, 0, 1},
                                 {0x102C, 0, 0x101, 0, 1},
                                 {0x102C, 0, 0x102, 0, 1},
                                 {0xE47D0, 0},
                                 {0x3F120, 0},
                                 {0x3ED40, 0, 2},
                                 {0x3FC60, 0, 0},
                                 {0x3EBE0, self_ + 0x3D0, 0, 0, 0},
                                 {0x3EBE0, self_ + 0x3E0, 0, 0, 0}}));
    // Five rows take six calls, one more than there are assets.
    EXPECT_EQ(fakes_.calls_to(0xD3A10).size(), 6u);
    EXPECT_EQ(fakes_.calls_to(0xD3B50).at(0), (Call{0xD3B50, fakes_.calls_to(0xD3B50)[0][1], 0, 1}));
    for (uint32_t fade : {0x3D0u, 0x3E0u}) {
        EXPECT_EQ(rd32(self_ + fade), 0u);
        EXPECT_EQ(rd32(self_ + fade + 8), 0x3E4CCCCDu);
    }
    EXPECT_EQ(rd8(self_ + 0x3F8), 0u);
}

TEST_F(PackageScreen, LeaveStartsTheLoadingScreenThenResetsInput) {
    GuestCall(0x0007E620).pops(0).result(Result::None).run();
    EXPECT_EQ(without_ecx(fakes_.log), (std::vector<Call>{{0xE7340, 0, 1}, {0xE8320, 0}}));
}

}  // namespace
