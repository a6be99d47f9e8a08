// Whole paths through the animation code over the bench's animation set.
#include <gtest/gtest.h>

#include <cstdint>

#include "guest/anim/model_layout.h"
#include "guest/anim/resource_block.h"
#include "model_builder.h"
#include "runtime/vavodo.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class ModelEndToEnd : public GuestCodeTest {};

// The walks from a set to its header, skeleton block, directory, part lists
// and animation records land on what the bench laid out, for the own set
// and, by bit 15 of the word, the override set.
TEST_F(ModelEndToEnd, ResourceWalksReachTheBenchBlocks) {
    ModelBench bench(heap(0x8000), 0x8000);
    AnimationSetPlan own;
    own.parts = 3;
    own.pose_records = 2;
    own.chunks = {{4, {2}}, {8, {1, 0}}};
    AnimationPlan walk;
    walk.length = 250;
    walk.parts = {PartKeysPlan{{}, {{0, 1, 2, 3}, {100, -4, 5, -6}}}, std::nullopt, PartKeysPlan{}};
    own.animations = {walk, std::nullopt, AnimationPlan{}};
    const AnimationSet& set = bench.build_set(own);
    AnimationSetPlan other;
    other.animations = {AnimationPlan{}, AnimationPlan{}};
    other.animations[1]->length = 7;
    bench.build_override(other);
    const uint32_t model = bench.bare_model();

    EXPECT_EQ(anim::header_of(set.set), set.header);
    EXPECT_EQ(anim::block_of(set.set), set.block);
    EXPECT_EQ(anim::directory_of(set.set), set.directory);
    EXPECT_EQ(anim::part_count_of(set.set), 3u);
    EXPECT_EQ(rd16(set.block + anim::skeleton_block::kPoseCount), 2u);
    EXPECT_EQ(anim::chunk_of(set.set, 4), set.chunk(4));
    EXPECT_EQ(rd32(set.chunk(8) + anim::chunk::kCount), 2u);
    EXPECT_EQ(rd32(set.chunk(8) + anim::chunk::kData), 1u);
    EXPECT_EQ(anim::chunk_of(set.set, 5), 0u);

    EXPECT_EQ(rd16(set.set + anim::set::kAnimationCount), 3u);
    EXPECT_EQ(anim::record_for_word(model, 0), set.record(0));
    EXPECT_EQ(anim::record_for_word(model, 1), 0u);
    EXPECT_EQ(rd32(anim::record_for_word(model, 0) + anim::animation::kLength), 250u);
    EXPECT_EQ(anim::record_for_word(model, 0x8001), bench.override_set().record(1));
    EXPECT_EQ(rd32(anim::record_for_word(model, 0x8001) + anim::animation::kLength), 7u);

    // Part 0's block: no rotation keys, two translation keys after them.
    const uint32_t r = set.record(0);
    const uint32_t block0 = r + rd32(r + rd32(r + anim::animation::kPartKeyTable));
    EXPECT_EQ(block0, set.key_block(0, 0));
    EXPECT_EQ(rd8(block0 + anim::key_block::kRotationCount), 0u);
    EXPECT_EQ(rd8(block0 + anim::key_block::kTranslationCount), 2u);
    const uint32_t key1 = block0 + anim::key_block::kKeys + anim::key_block::kKeyBytes;
    EXPECT_EQ(rd16(key1 + anim::key_block::kKeyTick), 100u);
    EXPECT_EQ(static_cast<int16_t>(rd16(key1 + anim::key_block::kKeyX)), -4);
    EXPECT_EQ(static_cast<int16_t>(rd16(key1 + anim::key_block::kKeyZ)), -6);
    EXPECT_EQ(rd32(r + rd32(r + anim::animation::kPartKeyTable) + 4), 0u);  // part 1: none
}

}  // namespace
