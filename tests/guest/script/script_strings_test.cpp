// The name hash and the interned-string lookups.
#include "script_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

class ScriptStrings : public ScriptBench {};

TEST_F(ScriptStrings, NameHash) {
    struct Case {
        std::string text;
        uint32_t hash;
    } cases[] = {
        {"abc", 0x000014E2}, {"\xFF", 0xFFFFFFFFu}, {"", 0}, {"a", 0x61},
        // 0x80 adds -128 and shifts by 0: the high bytes count as negative.
        {"\x80", 0xFFFFFF80u}, {"\x07\x01", 7 + 1 + (7u << 1)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GuestCall(0x000B4910).args({text(c.text)}).pops(0).result(Result::Eax).run().eax, c.hash) << c.text;
        EXPECT_EQ(test_name_hash(c.text), c.hash) << c.text;
    }
    // Each of the low three bits of a byte alone picks the shift.
    for (uint8_t low : {1, 2, 4}) {
        const std::string s = {'\x01', static_cast<char>(0x10 | low)};
        const uint32_t expected = 1 + (0x10u | low) + (1u << low);
        EXPECT_EQ(GuestCall(0x000B4910).args({text(s)}).pops(0).result(Result::Eax).run().eax, expected) << int(low);
    }
}

// Two different texts of one hash, found by search.
std::pair<std::string, std::string> colliding_texts() {
    for (char a = 'a'; a <= 'z'; a++)
        for (char b = 'a'; b <= 'z'; b++)
            for (char c = 'a'; c <= 'z'; c++)
                for (char d = 'a'; d <= 'z'; d++) {
                    const std::string x = {a, b}, y = {c, d};
                    if (x != y && test_name_hash(x) == test_name_hash(y)) return {x, y};
                }
    return {};
}

TEST_F(ScriptStrings, LookupByHashNeverComparesCharacters) {
    const auto [first, second] = colliding_texts();
    ASSERT_FALSE(first.empty());
    ScriptImageBuilder b(16, 4);
    // Bucket of the collision: an unrelated string first, then the two.
    const uint32_t h = test_name_hash(first);
    const Ref other = b.string_with_hash("other", h + 4);  // same bucket of 4, other hash
    const Ref s1 = b.string(second), s2 = b.string(first);
    const Ref plain = b.string("plain");
    const uint32_t state = plant(b);
    ASSERT_EQ(rd32(b.at(other) + 12), b.at(s1));

    for (uint32_t routine : {0x000B4940u, 0x000B4990u}) {
        auto find = [&](const std::string& t) {
            return GuestCall(routine).args({state, text(t)}).pops(0).result(Result::Eax).run().eax;
        };
        EXPECT_EQ(find(first), b.at(s1)) << std::hex << routine;  // the first of that hash in the chain
        EXPECT_EQ(find(second), b.at(s1)) << std::hex << routine;
        EXPECT_NE(b.at(s2), b.at(s1));
        EXPECT_EQ(find("plain"), b.at(plain)) << std::hex << routine;
        EXPECT_EQ(find("absent"), 0u) << std::hex << routine;
        EXPECT_EQ(find(""), 0u) << std::hex << routine;
    }
}

TEST_F(ScriptStrings, BucketIsTheHashUnderTheBucketMask) {
    // Eight buckets: a string stored in bucket (h & 7) is found; a string
    // whose hash differs by 8 lies in the same bucket and is not it.
    ScriptImageBuilder b(16, 8);
    const uint32_t h = test_name_hash("key");
    b.string_with_hash("decoy", h + 8);
    const Ref key = b.string("key");
    const uint32_t state = plant(b);
    EXPECT_EQ(GuestCall(0x000B4940).args({state, text("key")}).pops(0).result(Result::Eax).run().eax, b.at(key));
    // The bucket count is read from the state: with 16 buckets the string's
    // bucket (h & 15) is another one, empty here unless h & 8 is clear.
    wr32(state + ScriptState::kBuckets, 16);
    const uint32_t moved = (h & 8) ? 0u : b.at(key);
    std::vector<uint32_t> array(16, 0);
    for (uint32_t i = 0; i < 8; i++) array[i] = rd32(rd32(state + ScriptState::kBucketArray) + 4 * i);
    const uint32_t big = heap(64, 4);
    for (uint32_t i = 0; i < 16; i++) wr32(big + 4 * i, i < 8 ? array[i] : 0);
    wr32(state + ScriptState::kBucketArray, big);
    EXPECT_EQ(GuestCall(0x000B4940).args({state, text("key")}).pops(0).result(Result::Eax).run().eax, moved);
}

}  // namespace
