// CodecStreamWriter: frames written the way the side information and the
// coefficient run reader take them: the coded bit (two-channel frames: the
// stereo bit, 0, then each channel's), the gain in 7-bit codes (127 carries
// on), each coded channel's band levels as codes of their steps from the
// level before (36 before the first) or, in the envelope mode without noise
// substitution, its ten envelope indices, then each coded
// channel's (run, level, sign) triples from the pair table or as escapes,
// and the end-of-block code. `plant` puts the writer's code tables where the
// codec reads them; `packets` cuts the frames' bits into codec packets with
// their headers. A frame the codes cannot carry throws std::invalid_argument.
// No test framework needed: the decoder's benchmark writes its track here.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "bit_writer.h"
#include "code_table_writer.h"
#include "runtime/guest_memory.h"

namespace vavodo_test {

class CodecStreamWriter {
public:
    struct Coefficient {
        uint32_t pos;
        int32_t value;
    };
    struct Frame {
        bool coded = true;
        uint32_t gain = 10;                    // the sum of the gain codes (frame_gain is one more)
        std::vector<int32_t> levels;           // one per band
        std::vector<Coefficient> coefficients;  // in rising position order
        // The envelope mode: the ten envelope indices in place of the levels.
        std::vector<uint32_t> envelope{};
    };
    // A two-channel frame: one gain for both (the channels' own unused).
    struct StereoFrame {
        uint32_t gain = 10;
        Frame channels[2];
    };
    // Level steps with their codes (symbol = step + 60).
    struct Step {
        const char* bits;
        int32_t step;
    };
    static constexpr Step kSteps[] = {{"1", 0}, {"01", 2}, {"001", -3}, {"0001", 5}, {"00001", 1}, {"00000", -1}};
    // Pair codes: symbol 1 the end of block, 0 an escape, 2 + i the pair (kRuns[i], kLevels[i]).
    static constexpr const char* kEnd = "11";
    static constexpr const char* kEscape = "10";
    static constexpr const char* kPairs[] = {"000", "001", "010", "011"};
    static constexpr uint16_t kRuns[] = {0, 3, 7, 1}, kLevels[] = {5, 1, 2, 9};

    // The band-level table, channel 0's pair-code table and its run and level tables.
    static void plant(uint32_t level_codes = 0x0015A988, uint32_t pair_codes = 0x0015ABE8, uint32_t runs = 0x00163868,
                      uint32_t levels = 0x00163C20) {
        std::vector<CodeTableWriter::Code> steps;
        for (const Step& s : kSteps) steps.push_back({s.bits, static_cast<uint32_t>(60 + s.step)});
        CodeTableWriter(steps).plant(level_codes);
        std::vector<CodeTableWriter::Code> pairs{{kEnd, 1}, {kEscape, 0}};
        for (uint32_t i = 0; i < 4; i++) pairs.push_back({kPairs[i], 2 + i});
        CodeTableWriter(pairs).plant(pair_codes);
        for (uint32_t i = 0; i < 4; i++) {
            wr16(runs + 2 * i, kRuns[i]);
            wr16(levels + 2 * i, kLevels[i]);
        }
    }
    // The escape's level width for a frame gain (gain codes + 1).
    static uint32_t field_width(uint32_t frame_gain) {
        return frame_gain <= 14 ? 13 : frame_gain <= 31 ? 12 : frame_gain <= 39 ? 11 : frame_gain <= 44 ? 10 : 9;
    }
    // Appends one frame's bits; `len_log2` is the run width of an escape.
    static void frame(BitWriter& w, const Frame& f, uint32_t len_log2) {
        w.put(f.coded ? 1 : 0, 1);
        if (!f.coded) return;
        gain(w, f.gain);
        parameters(w, f);
        coefficients(w, f, f.gain, len_log2);
    }
    static void frame(BitWriter& w, const StereoFrame& f, uint32_t len_log2) {
        w.put(0, 1);
        for (const Frame& c : f.channels) w.put(c.coded ? 1 : 0, 1);
        if (!f.channels[0].coded && !f.channels[1].coded) return;
        gain(w, f.gain);
        for (const Frame& c : f.channels)
            if (c.coded) parameters(w, c);
        for (const Frame& c : f.channels)
            if (c.coded) coefficients(w, c, f.gain, len_log2);
    }
    // The frames' bits cut into packets of `packet_bytes`, each with its
    // header: the number counting from `first_number`, the frames that begin
    // in it, and the offset field giving the bits of a frame carried over from
    // the packet before.
    template <class AnyFrame>
    static std::vector<std::vector<uint8_t>> packets(const std::vector<AnyFrame>& frames, uint32_t packet_bytes,
                                                     uint32_t packet_field_width, uint32_t len_log2,
                                                     uint32_t first_number = 1) {
        std::vector<uint32_t> starts;
        BitWriter all;
        for (const AnyFrame& f : frames) {
            starts.push_back(all.bit_count());
            frame(all, f, len_log2);
        }
        const uint32_t total = all.bit_count(), header = 8 + packet_field_width + 3, room = 8 * packet_bytes - header;
        std::vector<std::vector<uint8_t>> out;
        for (uint32_t at = 0, n = first_number; at < total; at += room, n++) {
            uint32_t begun = 0, offset = 0;
            for (size_t k = 0; k < starts.size(); k++) {
                if (starts[k] >= at && starts[k] < at + room) {
                    if (begun++ == 0) offset = starts[k] - at;
                }
            }
            if (begun == 0) offset = room;
            require(offset < 1u << (packet_field_width + 3), "offset field too narrow");
            BitWriter p;
            p.header(n % 16, begun, offset, packet_field_width);
            for (uint32_t b = at; b < at + room; b++) p.put(b < total ? all.bit(b) : 0, 1);
            out.push_back(p.bytes);
        }
        return out;
    }

private:
    static void require(bool holds, const char* what) {
        if (!holds) throw std::invalid_argument(what);
    }
    static void gain(BitWriter& w, uint32_t g) {
        for (; g >= 127; g -= 127) w.put(127, 7);
        w.put(g, 7);
    }
    // A coded channel's band levels, or its envelope indices (3 bits for the
    // first and the last two, 4 for the others).
    static void parameters(BitWriter& w, const Frame& f) {
        if (!f.envelope.empty()) {
            require(f.envelope.size() == 10, "ten envelope indices");
            for (uint32_t v = 0; v < 10; v++) w.put(f.envelope[v], v == 0 || v == 8 || v == 9 ? 3 : 4);
            return;
        }
        int32_t prev = 36;
        for (int32_t level : f.levels) {
            code(w, step_code(level - prev));
            prev = level;
        }
    }
    static void coefficients(BitWriter& w, const Frame& f, uint32_t gain, uint32_t len_log2) {
        const uint32_t width = field_width(gain + 1);
        uint32_t pos = 0;
        for (const Coefficient& c : f.coefficients) {
            const uint32_t run = c.pos - pos, mag = static_cast<uint32_t>(std::abs(c.value)), sign = c.value > 0;
            int pair = -1;
            for (int i = 0; i < 4; i++)
                if (kRuns[i] == run && kLevels[i] == mag) pair = i;
            if (pair >= 0) {
                code(w, kPairs[pair]);
                w.put(sign, 1);
            } else {
                require(mag < 1u << width, "level too wide for the escape");
                require(run < 1u << len_log2, "run too long for the escape");
                code(w, kEscape);
                w.put(mag, width).put(run, len_log2).put(sign, 1);
            }
            pos = c.pos + 1;
        }
        code(w, kEnd);
    }
    static void code(BitWriter& w, const std::string& bits) {
        w.put(CodeTableWriter::value(bits), static_cast<uint32_t>(bits.size()));
    }
    static const char* step_code(int32_t step) {
        for (const Step& s : kSteps)
            if (s.step == step) return s.bits;
        throw std::invalid_argument("no level code for a step of " + std::to_string(step));
    }
};

}  // namespace vavodo_test
