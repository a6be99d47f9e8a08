// A processor state over a bare guest window, published for the register
// paths. Descriptors and tables live at guest physical addresses whose pages
// are not identity-mapped, so they are reached at physical + 0x80000000.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "apu_settings.h"
#include "audio/apu.h"
#include "kernel/memory_services.h"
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
        reread_settings();  // what an earlier test read stays behind it
        state = apu_state_create(reinterpret_cast<uint8_t*>(g_xbox_mem_offset));
        ASSERT_NE(state, nullptr);
        apu_state_publish(state);
        xbox_memory_services_reset();  // identity pages an earlier test handed out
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

    // Voice-list helpers: the eight volume fields of a voice (slots 0..5,
    // then the two split ones), its pitch, and a list linked in order.
    static void volumes(uint32_t v, std::vector<uint32_t> vol) {
        auto w = [&](int lo, int hi, int shift) {
            return ((vol[6] >> shift) & 0xF) | vol[lo] << 4 | ((vol[7] >> shift) & 0xF) << 16 | vol[hi] << 20;
        };
        set_word(v, 0x60, w(0, 1, 0));
        set_word(v, 0x64, w(2, 3, 4));
        set_word(v, 0x68, w(4, 5, 8));
    }
    static void pitch(uint32_t v, int16_t p) {
        set_word(v, VD_NEXT, (word(v, VD_NEXT) & 0xFFFF) | static_cast<uint32_t>(static_cast<uint16_t>(p)) << 16);
    }
    void link(int list, std::vector<uint32_t> chain) {
        state->regs[voice_list_regs[list][0]] = chain.empty() ? APU_NO_VOICE : chain[0];
        for (size_t i = 0; i < chain.size(); i++) {
            uint32_t next = i + 1 < chain.size() ? chain[i + 1] : APU_NO_VOICE;
            set_word(chain[i], VD_NEXT, (word(chain[i], VD_NEXT) & 0xFFFF0000u) | next);
        }
    }

    vavodo_test::GuestMemory memory;
    MCPXAPUState* state = nullptr;
};

}  // namespace apu_test
