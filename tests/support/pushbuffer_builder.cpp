/*
 * Maps the register aperture for a test and writes command words into guest memory. Each append
 * goes through word(), which stores at the cursor and moves it on by 4. put() then publishes the
 * cursor's offset, so it is called after the words it covers.
 */
#include "support/pushbuffer_builder.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/memory.h"
#include "runtime/address_space.h"
#include "runtime/guest_memory.h"

namespace vavodo_test {

static const uint32_t kApertureBytes = 16u << 20;
static const uint32_t kHighBytes = 64u << 20;

Nv2aMemory::Nv2aMemory(bool high_area) : high_(high_area) {
    uint8_t* base = reinterpret_cast<uint8_t*>(g_xbox_mem_offset);
    if (!plat_commit_fixed(base + XBOX_NV2A_VA, kApertureBytes) ||
        (high_ && !plat_commit_fixed(base + XBOX_HIGH_VA, kHighBytes))) {
        // Aborts because a test that went on would use globals pointing at uncommitted memory.
        ADD_FAILURE() << "NV2A fixture: could not commit the aperture";
        abort();
    }
    g_nv2a_memory = base + XBOX_NV2A_VA;
    g_contig_memory = base + XBOX_CONTIG_VA;
    g_contig_high = high_ ? base + XBOX_HIGH_VA : nullptr;
    g_memory_base = base;
    g_memory_size = 64u << 20;
}

// Sets the globals to null and zero instead of restoring earlier values, so two of these objects
// must not overlap. memory_ is destroyed only after this body.
Nv2aMemory::~Nv2aMemory() {
    uint8_t* base = reinterpret_cast<uint8_t*>(g_xbox_mem_offset);
    plat_unmap_fixed(base + XBOX_NV2A_VA, kApertureBytes);
    if (high_) plat_unmap_fixed(base + XBOX_HIGH_VA, kHighBytes);
    g_nv2a_memory = nullptr;
    g_contig_memory = nullptr;
    g_contig_high = nullptr;
    g_memory_base = nullptr;
    g_memory_size = 0;
}

PushbufferBuilder& PushbufferBuilder::word(uint32_t w) {
    wr32(at_, w);
    at_ += 4;
    return *this;
}

PushbufferBuilder& PushbufferBuilder::method(uint32_t subchannel, uint32_t m, std::initializer_list<uint32_t> data) {
    return method(subchannel, m, std::vector<uint32_t>(data));
}

PushbufferBuilder& PushbufferBuilder::method(uint32_t subchannel, uint32_t m, const std::vector<uint32_t>& data) {
    // The count field has 11 bits from bit 18, so at most 2047 data words fit. Two words for
    // method 0x1D90 on subchannel 0 give the header 0x00081D90.
    word(header(subchannel, m, static_cast<uint32_t>(data.size())));
    for (uint32_t d : data) word(d);
    return *this;
}

PushbufferBuilder& PushbufferBuilder::method_ni(uint32_t subchannel, uint32_t m, const std::vector<uint32_t>& data) {
    word(header(subchannel, m, static_cast<uint32_t>(data.size()), true));
    for (uint32_t d : data) word(d);
    return *this;
}

void PushbufferBuilder::put() const {
    // The acknowledge thread may be polling the register: publish the words first.
    __atomic_store_n(gptr<uint32_t>(NV2A_PUT_REG), offset(), __ATOMIC_RELEASE);
}

}  // namespace vavodo_test
