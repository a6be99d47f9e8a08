// The water tests' start: fakes on the library and render routines the
// water code calls, each call noted as one line in the order they came
// (state and register values in hex words, the view's size at each rebuild,
// the clip rectangle), and planting of surfaces, lists and constants.
//
//   WaterCalls lib;          // make inside a test: the fixture clears overrides
//   ... run a pass ...
//   lib.lines;               // {"reset", "cull 0", "target 0040E578 0040BC04", ...}
#pragma once
#include <bit>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "guest/scene/render_view.h"
#include "guest/scene/water.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/image_planter.h"

namespace vavodo_test {

inline std::string line(const char* format, ...) {
    char text[160];
    va_list list;
    va_start(list, format);
    vsnprintf(text, sizeof text, format, list);
    va_end(list);
    return text;
}
// Expected call lines, joined.
using Lines = std::vector<std::string>;
inline Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }
// The line a register upload leaves.
inline std::string reg(uint32_t n, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return line("reg %u %08X %08X %08X %08X", n, a, b, c, d);
}
inline std::string regf(uint32_t n, float a, float b, float c, float d) {
    return reg(n, bits(a), bits(b), bits(c), bits(d));
}

class WaterCalls {
public:
    // `real`: routines left to run (their addresses).
    explicit WaterCalls(std::vector<uint32_t> real = {}) {
        auto wanted = [&](uint32_t a) {
            for (uint32_t r : real)
                if (r == a) return false;
            return true;
        };
        auto add = [&](uint32_t address, uint32_t pops, uint32_t args, std::function<std::string(const FakeCall&)> f) {
            if (!wanted(address)) return;
            fakes_.push_back(std::make_unique<FakeFn>(address, pops));
            fakes_.back()->args(args).body([this, f](const FakeCall& c) { lines.push_back(f(c)); });
        };
        add(0x000E1DE0, 0, 0, [](const FakeCall&) { return std::string("reset"); });
        add(0x000E0490, 0, 2, [](const FakeCall& c) { return line("target %08X %08X", c.arg(0), c.arg(1)); });
        add(0x00114F20, 4, 1, [](const FakeCall& c) { return line("cull %u", c.arg(0)); });
        add(0x00114AF0, 0, 0, [](const FakeCall& c) { return line("state %05X %X", c.ecx, c.edx); });
        add(0x000E2000, 0, 1, [](const FakeCall& c) { return line("vp %u", c.arg(0)); });
        add(0x000E1FC0, 0, 1, [](const FakeCall& c) { return line("pp %u", c.arg(0)); });
        add(0x00117AD0, 8, 2, [](const FakeCall& c) { return line("tex %u %08X", c.arg(0), c.arg(1)); });
        add(0x00116A40, 0, 0, [](const FakeCall& c) {
            return reg(c.ecx, rd32(c.edx), rd32(c.edx + 4), rd32(c.edx + 8), rd32(c.edx + 12));
        });
        add(0x00116AA0, 0, 0, [this](const FakeCall& c) {
            std::vector<float> m;
            for (uint32_t i = 0; i < 16; i++) m.push_back(std::bit_cast<float>(rd32(c.edx + 4 * i)));
            matrices.push_back(m);
            return line("matrix %u", c.ecx);
        });
        add(0x00116C30, 4, 1, [](const FakeCall& c) { return line("run %u %08X %u", c.ecx, c.edx, c.arg(0)); });
        add(0x00116C70, 12, 3,
            [](const FakeCall& c) { return line("stream %u %08X %u", c.arg(0), c.arg(1), c.arg(2)); });
        add(0x00118440, 12, 3, [](const FakeCall& c) { return line("draw %u %u %u", c.arg(0), c.arg(1), c.arg(2)); });
        add(0x001181A0, 16, 4, [this](const FakeCall& c) {
            std::vector<float> v;
            for (uint32_t i = 0; i < c.arg(1) * c.arg(3) / 4 && i < 64; i++)
                v.push_back(std::bit_cast<float>(rd32(c.arg(2) + 4 * i)));
            user_vertices.push_back(v);
            return line("drawup %u %u %u", c.arg(0), c.arg(1), c.arg(3));
        });
        add(0x00117F20, 12, 3, [](const FakeCall& c) {
            const uint32_t r = c.arg(2);
            return line("clip %u %u %d %d %d %d", c.arg(0), c.arg(1), rd32(r), rd32(r + 4), rd32(r + 8), rd32(r + 12));
        });
        add(0x0004EB40, 0, 0, [](const FakeCall& c) {
            using V = scene::RenderView;
            return line("view %08X %g %g %08X", c.ecx, rdf(c.ecx + V::kWidth), rdf(c.ecx + V::kHeight),
                        rd32(c.ecx + V::kDepthScale));
        });
        add(0x000E1C20, 0, 1, [](const FakeCall& c) {
            for (uint32_t i = 0; i < 4; i++) wrf(c.arg(0) + 4 * i, 10.0f + i);
            return line("fogvector");
        });
    }
    FakeFn& fake(uint32_t address) {
        for (auto& f : fakes_)
            if (f->address() == address) return *f;
        return *fakes_.front();
    }

    std::vector<std::string> lines;
    std::vector<std::vector<float>> matrices, user_vertices;

private:
    std::vector<std::unique_ptr<FakeFn>> fakes_;
};

// A surface record in the test heap with its fields set.
struct PlantedSurface {
    uint32_t kind = 0, row = 0;
    uint8_t alpha1 = 0, alpha2 = 0;
    uint16_t reflect_alpha = 0;
    float wave_scale = 0, scroll = 0;
    uint16_t key1 = 0xFFFF, key2 = 0xFFFF;
    uint32_t colour = 0, vertices = 0;
    float min_a = 0, min_b = 0, max_a = 0, max_b = 0;
    float origin_a = 0, origin_b = 0, height = 0;
    float edge2[4] = {0, 1, 0, 0}, edge1[4] = {1, 0, 0, 0};

    void write(uint32_t s) const {
        using S = scene::WaterSurface;
        for (uint32_t o = 0; o < S::kBytes; o += 4) wr32(s + o, 0);
        wr32(s + S::kFlags, kind);
        wr32(s + S::kWaveRow, row);
        wr8(s + S::kAlpha1, alpha1);
        wr8(s + S::kAlpha2, alpha2);
        wr16(s + S::kReflectAlpha, reflect_alpha);
        wrf(s + S::kWaveScale, wave_scale);
        wrf(s + S::kScroll, scroll);
        wr16(s + S::kKey1, key1);
        wr16(s + S::kKey2, key2);
        wr32(s + S::kColour, colour);
        wr32(s + S::kVertexCount, vertices);
        wrf(s + S::kMinA, min_a);
        wrf(s + S::kMinB, min_b);
        wrf(s + S::kMaxA, max_a);
        wrf(s + S::kMaxB, max_b);
        wrf(s + S::kOriginA, origin_a);
        wrf(s + S::kOriginB, origin_b);
        wrf(s + S::kOriginHeight, height);
        for (uint32_t i = 0; i < 4; i++) {
            wrf(s + S::kEdge2 + 4 * i, edge2[i]);
            wrf(s + S::kEdge1 + 4 * i, edge1[i]);
        }
    }
};

// The lists as a frame leaves them: nodes added in order (key, surface,
// layer) the way the submission adds them.
inline void plant_lists(const std::vector<std::tuple<uint32_t, uint32_t, uint8_t>>& nodes) {
    using W = scene::Water;
    using N = scene::WaterListNode;
    wr32(W::kListCount, 0);
    wr32(W::kNodeCount, 0);
    for (const auto& [key, surface, layer] : nodes) {
        const uint32_t n = rd32(W::kNodeCount);
        const uint32_t node = W::kNodes + N::kBytes * n;
        wr32(W::kNodeCount, n + 1);
        wr32(node + N::kSurface, surface);
        wr32(node + N::kLayer, layer);
        const uint32_t old = rd32(W::kListHeads + 4 * key);
        wr32(node + N::kNext, old);
        wr32(W::kListHeads + 4 * key, node);
        if (old == 0) {
            const uint32_t count = rd32(W::kListCount);
            wr32(W::kListKeys + 4 * count, key);
            wr32(W::kListCount, count + 1);
        }
    }
}

}  // namespace vavodo_test
