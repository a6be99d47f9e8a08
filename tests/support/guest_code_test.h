// The fixture of every translated-code test: one guest window per test
// program, zeroed before each test, a clean register set, the generated
// dispatch table and ABI rows bound, checked calls on with their reports
// turned into test failures, and a bump heap for guest records.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

namespace vavodo_test {

// The fresh guest every translated-code test starts from: the program's one
// window zeroed, page 0 trapped, the registers reset, the game bound, checked
// calls on with their reports checked, overrides, call pairs, stub counters
// and once-only logs cleared. The fixture's set-up; the fuzz targets start
// each input with it too. Ended by guest_code_stop().
void guest_code_start();
void guest_code_stop();
// Every field of the calling thread's guest register set back to zero, then
// esp 0x0119FFF0 and the TIB at 0x4000.
void reset_guest_registers();

class GuestCodeTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A zeroed guest block of `n` bytes aligned to `align`, from guest
    // 0x02000000 up to 0x03F00000.
    uint32_t heap(uint32_t n, uint32_t align = 16);

    // reset_guest_registers(), for the tests that start again mid-test.
    static void reset_registers();

private:
    uint32_t heap_next_ = 0;
};

}  // namespace vavodo_test
