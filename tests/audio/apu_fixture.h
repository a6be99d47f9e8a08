// A processor state over a bare guest window, published for the register
// paths. Descriptors and tables live at guest physical addresses whose pages
// are not identity-mapped, so they are reached at physical + 0x80000000.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "audio/apu.h"
#include "runtime/guest_memory.h"
#include "support/guest_fixture.h"

namespace apu_test {

inline constexpr uint32_t kVoices = 0x00100000;    // voice array (physical)
inline constexpr uint32_t kNotifiers = 0x00200000; // notifier base (physical)
inline constexpr uint32_t kSge = 0x00300000;       // scatter-gather table
inline constexpr uint32_t kSsl = 0x00310000;       // stream segment table

class ApuTest : public ::testing::Test {
protected:
    void SetUp() override {
        state = apu_state_create(reinterpret_cast<uint8_t*>(g_xbox_mem_offset));
        ASSERT_NE(state, nullptr);
        apu_state_publish(state);
        apu_phys_cache_reset();
        state->regs[APU_VPVADDR] = kVoices;
        state->regs[APU_FENADDR] = kNotifiers;
        state->regs[APU_VPSGEADDR] = kSge;
        state->regs[APU_VPSSLADDR] = kSsl;
    }
    void TearDown() override { apu_state_destroy(state); }

    static uint8_t* phys(uint32_t address) { return vavodo_host(0x80000000u + address); }
    static uint32_t phys32(uint32_t address) {
        uint32_t v;
        memcpy(&v, phys(address), 4);
        return v;
    }
    static void set_phys32(uint32_t address, uint32_t v) { memcpy(phys(address), &v, 4); }
    static uint32_t word(uint32_t voice, uint32_t offset) { return phys32(kVoices + voice * 128 + offset); }
    static void set_word(uint32_t voice, uint32_t offset, uint32_t v) { set_phys32(kVoices + voice * 128 + offset, v); }
    void method(uint32_t m, uint32_t argument) { xbox_apu_w32(APU_BASE + APU_VP_BASE + m, argument); }
    uint32_t reg(uint32_t offset) { return state->regs[offset].load(); }

    vavodo_test::GuestMemory memory;
    MCPXAPUState* state = nullptr;
};

}  // namespace apu_test
