// Test support shared by the game core's tests: what the text overlay holds
// queued (read from its guest globals), and recorders of the two Direct3D
// library routines the debug displays draw with, the draw from user memory
// and the render-state writer.
//
//   DrawRecorder draws;                 // a FakeFn on sub_001181A0
//   StateRecorder states;               // a FakeFn on sub_00114AF0
//   ... run the routine ...
//   overlay_lines();                    // (font, x, y, text) in queue order
//   draws.draws[0].vertices[1].colour;  // decoded vertices of one draw
//   states.pairs[0].method;             // (ecx, edx) of each state write
//
// Make the recorders inside a test (or in SetUp): the fixture's set-up clears
// the test overrides.
#pragma once
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/guest_memory.h"
#include "support/fake_fn.h"

namespace vavodo_test {

// The text overlay's guest globals.
namespace overlay {
const uint32_t kLineCount = 0x4CEAC4, kFontIndex = 0x4CEAC8, kColourDepth = 0x4CEACC, kColourStack = 0x4CEAD0,
               kColours = 0x4CEA50, kDigitColours = 0x4CEB10, kFontLists = 0x4CEB38, kFontListBytes = 1028,
               kLineEntries = 0x4CF744, kTextUsed = 0x4CFF44, kTextArea = 0x4CFF48, kTextEnd = 0x4D3F48;
const uint32_t kFonts = 0x4CAE70, kFontBytes = 5148, kFontLoaded = 5144;
}  // namespace overlay

struct QueuedLine {
    int font;  // the font list holding the line, -1 when none does
    uint32_t x, y;
    std::string text;
    bool operator==(const QueuedLine&) const = default;
};

inline std::string guest_text(uint32_t address, size_t limit = 4096) {
    std::string s;
    for (uint8_t c; s.size() < limit && (c = rd8(address + static_cast<uint32_t>(s.size()))) != 0;)
        s += static_cast<char>(c);
    return s;
}

// The overlay's queued lines in queue order, each with the font whose list
// holds it.
inline std::vector<QueuedLine> overlay_lines() {
    std::vector<QueuedLine> lines;
    const uint32_t count = rd32(overlay::kLineCount);
    for (uint32_t n = 0; n < count && n < 256; n++) {
        const uint32_t entry = overlay::kLineEntries + 8 * n;
        int font = -1;
        for (uint32_t k = 0; k < 3 && font < 0; k++) {
            const uint32_t list = overlay::kFontLists + overlay::kFontListBytes * k;
            const uint32_t in_list = rd32(list);
            for (uint32_t i = 0; i < in_list && i < 256; i++)
                if (rd32(list + 4 + 4 * i) == entry) font = static_cast<int>(k);
        }
        lines.push_back({font, rd16(entry), rd16(entry + 2), guest_text(rd32(entry + 4))});
    }
    return lines;
}

// One vertex of a draw from user memory: {x, y, z, rhw, colour} and, in a
// 28-byte vertex, {u, v} behind them.
struct RecordedVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};

struct RecordedDraw {
    uint32_t primitive, count, stride, ra;
    std::vector<RecordedVertex> vertices;
};

// A FakeFn on the draw from user memory (primitive, count, vertices, stride;
// pops 16) that copies count x stride bytes of vertices at each call.
class DrawRecorder {
public:
    DrawRecorder() : fake_(0x001181A0, 16) {
        fake_.body([this](const FakeCall& c) {
            RecordedDraw d{c.arg(0), c.arg(1), c.arg(3), c.ra, {}};
            for (uint32_t i = 0; i < d.count && i < 4096; i++) {
                const uint32_t at = c.arg(2) + i * d.stride;
                RecordedVertex v{};
                v.x = std::bit_cast<float>(rd32(at));
                v.y = std::bit_cast<float>(rd32(at + 4));
                v.z = std::bit_cast<float>(rd32(at + 8));
                v.rhw = std::bit_cast<float>(rd32(at + 12));
                v.colour = rd32(at + 16);
                if (d.stride >= 28) {
                    v.u = std::bit_cast<float>(rd32(at + 20));
                    v.v = std::bit_cast<float>(rd32(at + 24));
                }
                d.vertices.push_back(v);
            }
            draws.push_back(std::move(d));
        });
    }
    FakeFn& fake() { return fake_; }

    std::vector<RecordedDraw> draws;

private:
    FakeFn fake_;
};

struct StateWrite {
    uint32_t method, value;
    bool operator==(const StateWrite&) const = default;
};

// A FakeFn on the library's render-state writer (ecx method, edx value, no
// stack arguments).
class StateRecorder {
public:
    StateRecorder() : fake_(0x00114AF0, 0) {
        fake_.body([this](const FakeCall& c) { pairs.push_back({c.ecx, c.edx}); });
    }
    FakeFn& fake() { return fake_; }

    std::vector<StateWrite> pairs;

private:
    FakeFn fake_;
};

}  // namespace vavodo_test
