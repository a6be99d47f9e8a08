// Reads back what guest code wrote into a push buffer: the words between two
// guest addresses, following jumps, calls and returns, as (method, data)
// pairs, so tests compare commands instead of raw bytes.
//
//   std::vector<PbCommand> cmds = decode_pushbuffer(start, put);
//   EXPECT_EQ(cmds, (std::vector<PbCommand>{{0x1D70, 5}, {0x1D90, 0}, {0x1D90, 0}}));
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace vavodo_test {

struct PbCommand {
    uint32_t method, data;
    bool operator==(const PbCommand& o) const { return method == o.method && data == o.data; }
};
std::ostream& operator<<(std::ostream& os, const PbCommand& c);

struct PbDecode {
    std::vector<PbCommand> commands;
    std::vector<uint32_t> jumps;  // the guest addresses jumped to, in order
    std::string error;            // empty when the words decoded cleanly
};

// Decodes from `from` up to `to` (guest addresses; a jump's target is its
// physical address | 0x80000000). Stops with an error on a malformed word, a
// header whose data runs past `to`, or after `max_words` words (a loop).
PbDecode decode_pushbuffer_full(uint32_t from, uint32_t to, uint32_t max_words = 1u << 20);

// The commands alone; a decoding error fails the calling test.
std::vector<PbCommand> decode_pushbuffer(uint32_t from, uint32_t to);

}  // namespace vavodo_test
