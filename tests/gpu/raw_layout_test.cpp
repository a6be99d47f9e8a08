// The raw batch's input layouts: elements from the descriptor words, eight
// cached per program and variant, slots replaced in turn, failed ones never
// handed out.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/d3d_device.h"
#include "gpu/hwvp.h"
#include "gpu/raw_format.h"
#include "gpu/raw_layout.h"
#include "support/d3d11_fake.h"

namespace VAVODO_TEST_FILE {

using vavodo_test::FakeD3dDevice;

// Builds input layouts from sets of three descriptor words against a fake device that counts
// creations and live objects. SetUp points g_dev and g_ctx at the fake and gives a fresh entry two
// different bytecodes, so a layout shows which variant made it. raw_layout and raw_layout_p fill
// the entry's two caches; TearDown empties them and then requires that no object is left alive.
class RawLayout : public ::testing::Test {
protected:
    FakeD3dDevice dev_;
    std::unique_ptr<hwvp_entry> e_{new hwvp_entry()};

    void SetUp() override {
        g_dev = g_ctx = &dev_;
        e_->n_inputs = 3;
        e_->bytecode = vavodo_test::fake_dxbc("vs_plain");
        e_->ring_bytecode = vavodo_test::fake_dxbc("vs_ring");
    }
    void TearDown() override {
        // A slot can be null after a failed creation, so the pointer is tested before release. The
        // bound of 8 keeps the index inside the cache whatever fill holds.
        for (hwvp_layout_cache* c : {&e_->layouts, &e_->ring_layouts})
            for (uint32_t s = 0; s < c->fill && s < 8; s++)
                if (c->layout[s]) c->layout[s]->release();
        EXPECT_EQ(dev_.live(), 0);
        // dev_ is destroyed with the fixture, so the globals must not keep pointing at it.
        g_dev = g_ctx = nullptr;
    }
};

TEST_F(RawLayout, ElementsFollowTheDescriptorWords) {
    const uint32_t desc[3] = {raw_desc_word(6, 0), RAW_DESC_ABSENT, raw_desc_word(87, 12)};
    plat_d3d_input_layout* l = raw_layout(e_.get(), desc);
    ASSERT_NE(l, nullptr);
    const FakeD3dDevice::Layout& got = FakeD3dDevice::layout_of(l);
    ASSERT_EQ(got.elements.size(), 3u);
    struct Want {
        uint32_t index, format, slot, offset;
    };
    // The absent word decodes to format 2, offset 0, slot 1, so input 1 still gets an element but
    // reads from the second vertex slot. Inputs 0 and 2 share slot 0 at offsets 0 and 12.
    const Want want[3] = {{0, 6, 0, 0}, {1, 2, 1, 0}, {2, 87, 0, 12}};
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(got.semantics[k], "TEXCOORD");
        EXPECT_EQ(got.elements[k].semantic_index, want[k].index) << k;
        EXPECT_EQ(got.elements[k].format, want[k].format) << k;
        EXPECT_EQ(got.elements[k].slot, want[k].slot) << k;
        EXPECT_EQ(got.elements[k].offset, want[k].offset) << k;
        EXPECT_EQ(got.elements[k].input_class, PLAT_D3D_INPUT_PER_VERTEX) << k;
    }
    EXPECT_EQ(got.code, e_->bytecode);
    EXPECT_EQ(raw_layout(e_.get(), desc), l) << "the same words find the cached layout";
    EXPECT_EQ(dev_.count(FakeD3dDevice::LAYOUT), 1);

    // The ring variant: its own cache, the ring bytecode, the set number per instance.
    plat_d3d_input_layout* r = raw_layout_p(e_.get(), desc);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r, l);
    const FakeD3dDevice::Layout& ring = FakeD3dDevice::layout_of(r);
    ASSERT_EQ(ring.elements.size(), 4u);
    EXPECT_EQ(ring.semantics[3], "CBASE");
    EXPECT_EQ(ring.elements[3].format, uint32_t{PLAT_DXGI_FORMAT_R32_UINT});
    EXPECT_EQ(ring.elements[3].slot, 2u);
    EXPECT_EQ(ring.elements[3].input_class, PLAT_D3D_INPUT_PER_INSTANCE);
    EXPECT_EQ(ring.elements[3].step_rate, 1u);
    EXPECT_EQ(ring.code, e_->ring_bytecode);
}

TEST_F(RawLayout, TheNinthLayoutReplacesTheSlotsInTurn) {
    std::vector<plat_d3d_input_layout*> made;
    for (uint32_t k = 0; k < 10; k++) {
        // Only the second word changes, with offsets 16, 20 and so on up to 52, which gives ten
        // different keys for eight slots. Layouts 8 and 9 therefore land in slots 0 and 1.
        const uint32_t desc[3] = {raw_desc_word(2, 0), raw_desc_word(28, 16 + 4 * k), RAW_DESC_ABSENT};
        made.push_back(raw_layout(e_.get(), desc));
        ASSERT_NE(made.back(), nullptr);
    }
    EXPECT_EQ(dev_.live(), 8) << "the two replaced layouts were released";
    EXPECT_EQ(e_->layouts.layout[0], made[8]);
    EXPECT_EQ(e_->layouts.layout[1], made[9]);
    EXPECT_EQ(e_->layouts.layout[2], made[2]);
    const uint32_t first[3] = {raw_desc_word(2, 0), raw_desc_word(28, 16), RAW_DESC_ABSENT};
    raw_layout(e_.get(), first);
    EXPECT_EQ(dev_.count(FakeD3dDevice::LAYOUT), 11) << "the first layout was replaced and is made again";
}

TEST_F(RawLayout, AFailedLayoutIsNeverHandedOut) {
    const uint32_t desc[3] = {raw_desc_word(2, 0), raw_desc_word(2, 16), raw_desc_word(2, 32)};
    dev_.fail[FakeD3dDevice::LAYOUT] = PLAT_D3D_E_INVALIDARG;
    EXPECT_EQ(raw_layout(e_.get(), desc), nullptr);
    // No descriptor word used here has all bits set, so the poisoned key cannot match a later
    // request and return the null layout.
    EXPECT_EQ(e_->layouts.desc[0][0], 0xFFFFFFFFu) << "the slot's key is poisoned";
    dev_.fail[FakeD3dDevice::LAYOUT] = 0;
    plat_d3d_input_layout* l = raw_layout(e_.get(), desc);
    EXPECT_NE(l, nullptr) << "asked again, not matched with the failed slot";
    // The fake counts the refused creation too: one failure and one success.
    EXPECT_EQ(dev_.count(FakeD3dDevice::LAYOUT), 2);

    // No ring bytecode, or no device: no layout.
    e_->ring_bytecode.clear();
    EXPECT_EQ(raw_layout_p(e_.get(), desc), nullptr);
    g_dev = nullptr;
    // These words are not in the cache yet, so the request has to reach the missing device. The
    // earlier words could still be answered by the cached layout.
    const uint32_t other[3] = {RAW_DESC_ABSENT, RAW_DESC_ABSENT, raw_desc_word(2, 0)};
    EXPECT_EQ(raw_layout(e_.get(), other), nullptr);
    g_dev = &dev_;
}

}  // namespace
