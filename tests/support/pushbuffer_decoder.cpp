/*
 * Walks push buffer words from one guest address to another and collects method and data pairs.
 * Jumps and calls move the read position, with return addresses kept on a stack so that calls may
 * nest. The first error ends the walk, and what was decoded before it stays in the result.
 */
#include "support/pushbuffer_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "runtime/guest_memory.h"

namespace vavodo_test {

std::ostream& operator<<(std::ostream& os, const PbCommand& c) {
    char text[40];
    snprintf(text, sizeof text, "{0x%04X, 0x%08X}", c.method, c.data);
    return os << text;
}

namespace {

std::string hex(uint32_t v) {
    char text[16];
    snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

}  // namespace

PbDecode decode_pushbuffer_full(uint32_t from, uint32_t to, uint32_t max_words) {
    PbDecode out;
    uint32_t at = from, words = 0;
    std::vector<uint32_t> returns;
    while (at != to) {
        // Jumps and returns count as words too, so a loop that holds no data still ends.
        if (++words > max_words) {
            out.error = "more than " + std::to_string(max_words) + " words: a jump loop?";
            return out;
        }
        const uint32_t w = rd32(at);
        if ((w & 3) == 1 || (w & 3) == 2) {
            const uint32_t target = (w & 0x0FFFFFFCu) | 0x80000000u;
            if ((w & 3) == 2) returns.push_back(at + 4);
            out.jumps.push_back(target);
            at = target;
            continue;
        }
        // Tested before the mask below, which contains bit 17 and would refuse a return as
        // malformed.
        if (w == 0x00020000u) {
            if (returns.empty()) {
                out.error = "return without a call at " + hex(at);
                return out;
            }
            at = returns.back();
            returns.pop_back();
            continue;
        }
        // Bits 29 and 31, 16-17, the subchannel (13-15) and 0-1 are never set in a header.
        if (w & 0xA003E003u) {
            out.error = "malformed word " + hex(w) + " at " + hex(at);
            return out;
        }
        const uint32_t count = (w >> 18) & 0x7FF, method = w & 0x1FFC;
        const bool same = (w & 0x40000000u) != 0;
        if (count == 0 && same) {
            // A non-incrementing header may carry no data: the indexed draw
            // writes one when fewer than two indices are left for its tail.
            at += 4;
            continue;
        }
        // A zero word ends here too, so running into zeroed memory is reported as an error.
        if (count == 0) {
            out.error = "header without data " + hex(w) + " at " + hex(at);
            return out;
        }
        // The data must lie before `to` when `to` is ahead in this segment.
        if (to > at && to - at - 4 < 4 * count) {
            // With at = 0x100 and to = 0x10C, 8 bytes follow the header: a count of 2 fits, a
            // count of 3 ends here.
            out.error = "header " + hex(w) + " at " + hex(at) + " runs past the end";
            return out;
        }
        // Header 0x00081D90 yields methods 0x1D90 and 0x1D94; with bit 30 set, both words go to
        // 0x1D90.
        for (uint32_t i = 0; i < count; i++)
            out.commands.push_back({same ? method : method + 4 * i, rd32(at + 4 + 4 * i)});
        at += 4 + 4 * count;
        words += count;
    }
    return out;
}

std::vector<PbCommand> decode_pushbuffer(uint32_t from, uint32_t to) {
    PbDecode d = decode_pushbuffer_full(from, to);
    // The failure is non-fatal: the caller still gets the commands decoded before the error.
    if (!d.error.empty()) ADD_FAILURE() << "push buffer " << hex(from) << ".." << hex(to) << ": " << d.error;
    return d.commands;
}

}  // namespace vavodo_test
