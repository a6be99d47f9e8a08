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
#include <utility>
#include <vector>

#include "guest/d3d/d3d_device.h"
#include "guest/scene/render_view.h"
#include "guest/scene/water.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"
#include "support/pushbuffer_decoder.h"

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

// The lines of the two borders both fake sets note: the view's size at each
// rebuild, and the fog vector (filled with 10, 11, 12, 13).
inline std::string view_line(const FakeCall& c) {
    using V = scene::RenderView;
    return line("view %08X %g %g %08X", c.ecx, rdf(c.ecx + V::kWidth), rdf(c.ecx + V::kHeight),
                rd32(c.ecx + V::kDepthScale));
}
inline std::string fog_vector_line(const FakeCall& c) {
    for (uint32_t i = 0; i < 4; i++) wrf(c.arg(0) + 4 * i, 10.0f + i);
    return line("fogvector");
}

// The fake of `address` among `fakes` (the first when none is).
inline FakeFn& find_fake(std::vector<std::unique_ptr<FakeFn>>& fakes, uint32_t address) {
    for (auto& f : fakes)
        if (f->address() == address) return *f;
    return *fakes.front();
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
        add(0x0004EB40, 0, 0, view_line);
        add(0x000E1C20, 0, 1, fog_vector_line);
    }
    FakeFn& fake(uint32_t address) { return find_fake(fakes_, address); }

    std::vector<std::string> lines;
    std::vector<std::vector<float>> matrices, user_vertices;

private:
    std::vector<std::unique_ptr<FakeFn>> fakes_;
};

// The water passes on a device the library made: the routines of other
// subsystems (the render core's reset, target, program caches and fog
// vector, the view code's rebuild) faked and noted as lines, everything the
// library sent between them read back from the push buffer as lines too:
//   reg N a b c d        a register load (per register, in hex words)
//   state M D            a single state the water code sets (method, data)
//   tex S OFFSET         a stage's texture address; "tex S off" disabled
//   stream 0 OFFSET STRIDE
//   draw TYPE N          N vertices from the arrays; drawup TYPE WORDS inline
//   drawi TYPE I0 I1 ..  the 16-bit indices of an indexed draw
//
//   WaterBorders lib;    // make inside a test: the fixture clears overrides
//   ... run a pass ...
//   lib.lines();         // {"reset", "state 308 0", "target 0040E578 0040BC04", ...}
class WaterBorders {
public:
    WaterBorders() : from_(put()) {
        auto add = [&](uint32_t address, uint32_t pops, uint32_t args, std::function<std::string(const FakeCall&)> f) {
            fakes_.push_back(std::make_unique<FakeFn>(address, pops));
            fakes_.back()->args(args).body([this, f](const FakeCall& c) { notes_.push_back({put(), f(c)}); });
        };
        add(0x000E1DE0, 0, 0, [](const FakeCall&) { return std::string("reset"); });
        add(0x000E0490, 0, 2, [](const FakeCall& c) { return line("target %08X %08X", c.arg(0), c.arg(1)); });
        add(0x000E2000, 0, 1, [](const FakeCall& c) { return line("vp %u", c.arg(0)); });
        add(0x000E1FC0, 0, 1, [](const FakeCall& c) { return line("pp %u", c.arg(0)); });
        add(0x0004EB40, 0, 0, view_line);
        add(0x000E1C20, 0, 1, fog_vector_line);
    }
    FakeFn& fake(uint32_t address) { return find_fake(fakes_, address); }
    // The border calls with what was sent before, between and after them.
    Lines lines() const {
        Lines out;
        uint32_t at = from_;
        for (const auto& [put_then, text] : notes_) {
            out = out + sent(at, put_then);
            out.push_back(text);
            at = put_then;
        }
        return out + sent(at, put());
    }
    // What the library sent from `from` to `to`, as lines.
    static Lines sent(uint32_t from, uint32_t to) {
        static const uint32_t kStates[] = {0x300, 0x304, 0x308, 0x33C, 0x340, 0x344, 0x348, 0x354, 0x35C};
        Lines out;
        uint32_t next = 0, words = 0, drawn = 0, inline_words = 0, type = 0, stride = 0;
        std::vector<uint32_t> load;
        std::string indices;
        for (const PbCommand& c : decode_pushbuffer(from, to)) {
            const uint32_t m = c.method;
            if (m == 0x1EA4) {
                next = c.data;
                words = 0;
            } else if (m >= 0xB80 && m < 0xC00) {
                load.push_back(c.data);
                if (load.size() == 4) {
                    out.push_back(reg(next + words / 4, load[0], load[1], load[2], load[3]));
                    load.clear();
                }
                words++;
            } else if (m >= 0x1B00 && m < 0x1C00 && (m & 0x3F) == 0) {
                out.push_back(line("tex %u %08X", (m - 0x1B00) / 0x40, c.data));
            } else if (m >= 0x1B00 && m < 0x1C00 && (m & 0x3F) == 0x0C && (c.data >> 30 & 1) == 0) {
                out.push_back(line("tex %u off", (m - 0x1B00) / 0x40));
            } else if (m == 0x1760) {
                stride = c.data >> 8;
            } else if (m == 0x1720) {
                out.push_back(line("stream 0 %08X %u", c.data, stride));
            } else if (m >= 0x2C0 && m < 0x300) {
                out.push_back(line("clip %X %08X", m, c.data));
            } else if (m == 0x17FC) {
                if (c.data != 0) {
                    type = c.data;
                    drawn = inline_words = 0;
                    indices.clear();
                } else if (!indices.empty()) {
                    out.push_back(line("drawi %u", type) + indices);
                } else if (inline_words != 0) {
                    out.push_back(line("drawup %u %u", type, inline_words));
                } else {
                    out.push_back(line("draw %u %u", type, drawn));
                }
            } else if (m == 0x1810) {
                drawn += (c.data >> 24) + 1;
            } else if (m == 0x1800) {
                indices += line(" %u %u", c.data & 0xFFFF, c.data >> 16);
            } else if (m == 0x1818) {
                inline_words++;
            } else {
                for (uint32_t s : kStates)
                    if (m == s) out.push_back(line("state %X %X", m, c.data));
            }
        }
        return out;
    }

private:
    static uint32_t put() { return rd32(d3d::kDevice + d3d::kPut); }
    uint32_t from_;
    std::vector<std::pair<uint32_t, std::string>> notes_;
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

// The water passes' start on either fixture: the constants, the view, the
// world's light and three surfaces on two keys.
constexpr uint32_t kWaterTextureRecords = 0x00A00000;  // the level's texture records

template <class Base>
class WaterPassesStart : public Base {
protected:
    void plant_passes() {
        ImagePlanter()
            .roles()
            .f32(scene::WaterConstants::kColourScale, 0.5f)
            .f32(scene::WaterConstants::kScrollAngle, 0.5f)
            .f32(scene::WaterConstants::kScrollFactor, 2.0f)
            .f32(scene::WaterConstants::kWorldToRipple, 0.375f)
            .f32(scene::WaterConstants::kReflectAlphaScale, 0.25f)
            .f32(scene::WaterConstants::kRowSpeed + 4 * 1, 0.5f)    // time x speed = the period: no wrap
            .f32(scene::WaterConstants::kRowSpeed + 4 * 2, 0.75f);  // 1.875 wraps to 0.875
        wr32(scene::Water::kTextureTable, kWaterTextureRecords);
        wrf(scene::Water::kTime, 2.5f);
        wrf(scene::Water::kRippleScale, 3.0f);
        view_ = this->heap(scene::RenderView::kBytes);
        wr32(scene::Water::kView, view_);
        for (uint32_t i = 0; i < 16; i++) wrf(view_ + scene::RenderView::kWorldToScreen + 4 * i, float(i));
        wrf(view_ + scene::RenderView::kCameraPosition, 1);
        wrf(view_ + scene::RenderView::kCameraPosition + 4, 2);
        wrf(view_ + scene::RenderView::kCameraPosition + 8, 3);
        const uint32_t world = this->heap(0x100);
        wr32(scene::Water::kWorld, world);
        wrf(world + 0xD0, 0.5f);  // light colour
        wrf(world + 0xD4, 0.25f);
        wrf(world + 0xD8, 2.0f);
        wrf(world + 0xE8, 2.0f);  // the light direction (0, 0, 2), fourth word 7
        wrf(world + 0xEC, 7.0f);
        wr8(scene::Water::kOn, 1);
        // Key 3: a (layer 0, row 1), b (layer 1, row 2); key 5: c (kind 2,
        // layer 0). Key 3 listed first, each list's later node first.
        a_ = surface(0x80000000, 1, 10, 20, 30, 64, 32, 40, 0.0f, 4);
        b_ = surface(0x80000007, 2, 1, 2, 3, 8, 16, 80, 0.0f, 5);
        c_ = surface(0x80000002, 0, 4, 4, 4, 4, 4, 120, 0.0f, 6);
        plant_lists({{3, b_, 1}, {3, a_, 0}, {5, c_, 0}});
    }
    uint32_t surface(uint32_t flags, uint32_t row, uint8_t r, uint8_t g, uint8_t b, uint8_t alpha1, uint8_t alpha2,
                     uint16_t reflect_alpha, float scroll, uint32_t vertices) {
        PlantedSurface p;
        p.kind = flags;
        p.row = row;
        p.colour = r | g << 8 | b << 16 | 0xEE000000u;
        p.alpha1 = alpha1;
        p.alpha2 = alpha2;
        p.reflect_alpha = reflect_alpha;
        p.scroll = scroll;
        p.wave_scale = 1.5f + row;
        p.vertices = vertices;
        const uint32_t s = this->heap(scene::WaterSurface::kBytes);
        p.write(s);
        // A vertex buffer the library holds one reference to.
        wr32(s + scene::WaterSurface::kVertexBuffer, 1);
        wr32(s + scene::WaterSurface::kVertexBuffer + 4, 0x00300000 + 0x100 * vertices);
        return s;
    }
    uint32_t view_ = 0, a_ = 0, b_ = 0, c_ = 0;
};

// A frame's start as the play screen makes it: the world's light, a quarter
// second, the frame start over `view`.
inline void start_water_frame(uint32_t view, uint32_t world) {
    wr32(scene::Water::kWorld, world);
    for (uint32_t o : {0xD0u, 0xD4u, 0xD8u, 0xE8u}) wrf(world + o, 1.0f);
    wrf(scene::Water::kFrameSeconds, 0.25f);
    GuestCall(0x0004A340).args({view}).pops(0).result(Result::None).run();
}

// One surface on key 4 (row 2) over a strip of four vertices in `vertices`
// (a buffer the library holds one reference to) submitted at `s`, then one
// drop of strength 2 at (10, 20). eax of the drop add.
inline uint32_t submit_surface_and_drop(uint32_t s, uint32_t vertices) {
    PlantedSurface p;
    p.key1 = 4;
    p.row = 2;
    p.colour = 0x00FF8040;
    p.alpha1 = 200;
    p.vertices = 4;
    p.write(s);
    wr32(s + scene::WaterSurface::kVertexBuffer, 0x00000001);
    wr32(s + scene::WaterSurface::kVertexBuffer + 4, vertices & 0x0FFFFFFF);
    GuestCall(0x0004A420).args({s}).pops(0).result(Result::None).run();
    return GuestCall(0x0004A470).args({bits(10.0f), bits(20.0f), bits(2.0f)}).pops(0).result(Result::Eax).run().eax;
}

}  // namespace vavodo_test
