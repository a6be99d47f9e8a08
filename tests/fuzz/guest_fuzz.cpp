/*
 * Brackets each fuzz input with a guest start and stop, and turns failed test checks and overspent
 * work into traps. The fake-call observer charges one unit to a file-wide budget that each new
 * guest refills, so only one guest can be alive at a time.
 */
#include "guest_fuzz.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_code_test.h"

namespace vavodo_fuzz {

namespace {

uint32_t s_budget_left = 0;

// A check that would fail a test: printed, then the run stops, so the
// fuzzer keeps the input.
class StopOnFailure : public testing::EmptyTestEventListener {
    void OnTestPartResult(const testing::TestPartResult& r) override {
        if (!r.failed()) return;
        fprintf(stderr, "[FUZZ] %s\n", r.message());
        __builtin_trap();
    }
};

void stop_on_failures() {
    // A static initialiser runs once per process, so repeated inputs do not append further
    // listeners; the test framework owns the appended one.
    static bool s_installed = [] {
        testing::UnitTest::GetInstance()->listeners().Append(new StopOnFailure);
        return true;
    }();
    (void)s_installed;
}

}  // namespace

FuzzGuest::FuzzGuest(uint32_t budget) {
    stop_on_failures();
    vavodo_test::guest_code_start();
    s_budget_left = budget;
    vavodo_test::g_fake_call_observer = [] { spend(); };
}

FuzzGuest::~FuzzGuest() {
    vavodo_test::g_fake_call_observer = nullptr;
    vavodo_test::guest_code_stop();
}

uint32_t plant_at_ram_end(const std::string& file, uint32_t align) {
    // With 10 bytes and align 4 the slot is 12 bytes, so the file starts at 0x03FFFFF4.
    const uint32_t at = ram_end_slot(static_cast<uint32_t>(file.size()), align);
    if (!file.empty()) vavodo_copy_in(at, file.data(), static_cast<uint32_t>(file.size()));
    return at;
}

void spend(uint32_t units) {
    // Compared before subtracting, since the unsigned budget would wrap; spending exactly what is
    // left passes.
    if (units > s_budget_left) {
        fprintf(stderr, "[FUZZ] guest work budget spent: the reader did not end its loop\n");
        __builtin_trap();
    }
    s_budget_left -= units;
}

}  // namespace vavodo_fuzz
