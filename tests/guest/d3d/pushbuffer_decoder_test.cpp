// The push-buffer decoder the library's tests read their commands with.
#include "d3d_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Checks how push-buffer words in guest memory decode into method and value pairs between a start
// and an end address. One test plants a stream in three places and compares the commands and the
// jump targets; the other writes short broken streams and looks for a phrase in the error text.
class PushbufferDecoder : public GuestCodeTest {};

TEST_F(PushbufferDecoder, FollowsHeadersJumpsCallsAndReturns) {
    const uint32_t a = 0x80100000, b = 0x80200000, sub = 0x80300000;
    // Bit 30 of the second header keeps both values on method 0x100, while the first header steps
    // from 0x1D70 to 0x1D74. The word ending in 1 jumps to b, the one ending in 2 calls sub, and
    // 0x00020000 returns to b + 4.
    ImagePlanter()
        .words(a, {(2u << 18) | 0x1D70, 7, 9, 0x40000000u | (2u << 18) | 0x100, 1, 2, (b & 0x0FFFFFFF) | 1})
        .words(b, {(sub & 0x0FFFFFFF) | 2, (1u << 18) | 0x1A4, 8})
        .words(sub, {(1u << 18) | 0x110, 0, 0x00020000});
    const PbDecode d = decode_pushbuffer_full(a, b + 12);
    EXPECT_EQ(d.error, "");
    EXPECT_EQ(d.commands, (std::vector<PbCommand>{
                              {0x1D70, 7}, {0x1D74, 9}, {0x100, 1}, {0x100, 2}, {0x110, 0}, {0x1A4, 8}}));
    EXPECT_EQ(d.jumps, (std::vector<uint32_t>{b, sub}));
}

TEST_F(PushbufferDecoder, ReportsWhatItCannotRead) {
    const uint32_t a = 0x80100000;
    const struct {
        const char* name;
        std::vector<uint32_t> words;
        uint32_t to_words;
        const char* error_part;
    } cases[] = {
        {"data past the end", {(3u << 18) | 0x100, 1, 2, 3}, 3, "runs past the end"},
        {"no data", {0x100}, 1, "without data"},
        {"a loop", {(a & 0x0FFFFFFF) | 1}, 4, "loop"},
        {"return without a call", {0x00020000}, 1, "without a call"},
        {"bit 31", {0x80000000u | (1u << 18) | 0x100, 0}, 2, "malformed"},
        {"a subchannel", {0x2000u | (1u << 18) | 0x100, 0}, 2, "malformed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t i = 0; i < c.words.size(); i++) wr32(a + 4 * static_cast<uint32_t>(i), c.words[i]);
        const PbDecode d = decode_pushbuffer_full(a, a + 4 * c.to_words, 1000);
        EXPECT_NE(d.error.find(c.error_part), std::string::npos) << d.error;
    }
}

}  // namespace
}  // namespace vavodo_test
