// Vertex input on the host's real Direct3D 11 device (Windows tier, with a
// display): dynamic buffers mapped with discard and then no-overwrite, an
// immutable stride-0 buffer standing in for an absent input, a per-instance
// element numbered from a start instance, buffer views read by the vertex
// shader, and indexed draws with a base vertex. Each vertex is drawn as one
// point into its own texel of a float target, which is read back.
// Every guest attribute format the raw road hands the card is read back and
// compared with the processor's fetch of the same bytes.
// Without a compiler or a device everything is skipped.
#include <cmath>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/nv2a_state.h"
#include "gpu/raw_format.h"
#include "gpu/sw3d.h"
#include "platform/d3d11_host.h"
#include "support/install_skip.h"

namespace VAVODO_TEST_FILE {

constexpr uint32_t kWidth = 8;

// The vertex's texel is its number (SV_VertexID: an indexed draw's index,
// without the base vertex); OUT picks what it writes.
// Wine 8's compiler knows no Buffer objects: the views get a program of
// their own, skipped (and said so) where the compiler refuses it.
const char kViews[] =
    "Buffer<float4> consts : register(t14);\n"
    "Buffer<uint> ring : register(t15);\n";
const char kVs[] =
    "struct VI { float4 a : ATTR0; float4 b : ATTR1; uint k : CBASE; uint id : SV_VertexID; };\n"
    "struct VO { float4 pos : SV_Position; float4 c : COLOR0; };\n"
    "VO vs(VI v) {\n"
    "  VO o;\n"
    "  o.pos = float4((float(v.id) + 0.5) * 0.25 - 1.0, 0.0, 0.0, 1.0);\n"
    "  o.c = OUT;\n"
    "  return o;\n"
    "}\n";
const char kPs[] = "float4 ps(float4 pos : SV_Position, float4 c : COLOR0) : SV_Target { return c; }\n";

struct Device {
    plat_d3d_device* dev = nullptr;
    plat_d3d_texture* target = nullptr;
    plat_d3d_texture* staging = nullptr;
    plat_d3d_rtv* rtv = nullptr;
    plat_d3d_pixel_shader* ps = nullptr;
    std::vector<plat_d3d_object*> objects;
    std::string why_not;

    ~Device() {
        for (auto it = objects.rbegin(); it != objects.rend(); ++it) (*it)->release();
        delete dev;
    }
    template <class T>
    T* keep(T* object) {
        if (object) objects.push_back(object);
        return object;
    }
    bool compile(const std::string& text, const char* entry, const char* target, std::vector<uint8_t>* code) {
        std::string errors;
        const uint32_t hr =
            plat_hlsl_host_compiler()->compile(text.data(), text.size(), "vertex_input", entry, target, 0, code, &errors);
        if (hr != 0 || code->empty()) why_not = std::string(entry) + " refused: " + errors;
        return hr == 0 && !code->empty();
    }
    bool open() {
        plat_hlsl_library lib = plat_hlsl_host_compiler()->load("d3dcompiler_47.dll");
        if (!lib.has_compile) return why_not = "no HLSL compiler", false;
        uint32_t code = 0;
        dev = plat_d3d_open_device(&code);
        if (!dev) return why_not = "no graphics device (no display?)", false;
        plat_d3d_texture_desc t{kWidth, 1, 1, 1, PLAT_DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 0,
                                PLAT_D3D_USAGE_DEFAULT, PLAT_D3D_BIND_RENDER_TARGET, 0, 0};
        if (dev->create_texture(t, nullptr, &target) || !keep(target)) return why_not = "no float target", false;
        t.usage = PLAT_D3D_USAGE_STAGING;
        t.bind = 0;
        t.cpu_access = PLAT_D3D_CPU_ACCESS_READ;
        if (dev->create_texture(t, nullptr, &staging) || !keep(staging)) return why_not = "no staging texture", false;
        if (dev->create_rtv(target, PLAT_DXGI_FORMAT_R32G32B32A32_FLOAT, PLAT_D3D_VIEW_2D, &rtv) || !keep(rtv))
            return why_not = "no target view", false;
        std::vector<uint8_t> bytes;
        if (!compile(kPs, "ps", "ps_4_0", &bytes)) return false;
        if (dev->create_pixel_shader(bytes.data(), bytes.size(), &ps) || !keep(ps))
            return why_not = "pixel shader not made", false;
        dev->set_targets(rtv, nullptr);
        dev->set_viewport(0, 0, kWidth, 1, 0, 1);
        dev->set_topology(PLAT_D3D_TOPOLOGY_POINT_LIST);
        dev->set_pixel_shader(ps);
        return true;
    }
    // A vertex shader writing `out`, with the layout of ATTR0 (slot 0,
    // float4), ATTR1 (slot 1, float4) and CBASE (slot 2, u32 per instance).
    bool program(const char* out, bool views = false, uint32_t attr0 = PLAT_DXGI_FORMAT_R32G32B32A32_FLOAT) {
        std::string text = std::string(views ? kViews : "") + kVs;
        text.replace(text.find("OUT"), 3, out);
        std::vector<uint8_t> code;
        if (!compile(text, "vs", "vs_4_0", &code)) return false;
        plat_d3d_vertex_shader* vs = nullptr;
        if (dev->create_vertex_shader(code.data(), code.size(), &vs) || !keep(vs))
            return why_not = "vertex shader not made", false;
        const plat_d3d_input_element elements[] = {
            {"ATTR", 0, attr0, 0, 0, PLAT_D3D_INPUT_PER_VERTEX, 0},
            {"ATTR", 1, PLAT_DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 0, PLAT_D3D_INPUT_PER_VERTEX, 0},
            {"CBASE", 0, PLAT_DXGI_FORMAT_R32_UINT, 2, 0, PLAT_D3D_INPUT_PER_INSTANCE, 1},
        };
        plat_d3d_input_layout* layout = nullptr;
        if (dev->create_input_layout(elements, 3, code.data(), code.size(), &layout) || !keep(layout))
            return why_not = "input layout not made", false;
        dev->set_vertex_shader(vs);
        dev->set_input_layout(layout);
        const float black[4] = {-1, -1, -1, -1};
        dev->clear_target(rtv, black);
        return true;
    }
    plat_d3d_buffer* buffer(uint32_t usage, uint32_t bind, uint32_t size, const void* initial) {
        plat_d3d_buffer* b = nullptr;
        plat_d3d_buffer_desc d{size, usage, bind, usage == PLAT_D3D_USAGE_DYNAMIC ? PLAT_D3D_CPU_ACCESS_WRITE : 0, 0,
                               0};
        if (dev->create_buffer(d, initial, &b)) return nullptr;
        return keep(b);
    }
    std::vector<float> read() {
        std::vector<float> texels(kWidth * 4, -2.0f);
        dev->copy_texture(staging, target);
        const uint8_t* data = nullptr;
        uint32_t pitch = 0;
        if (!dev->map_read(staging, &data, &pitch)) return texels;
        memcpy(texels.data(), data, texels.size() * sizeof(float));
        dev->unmap(staging);
        return texels;
    }
};

std::vector<float> texel(const std::vector<float>& t, uint32_t x) {
    return {t[x * 4], t[x * 4 + 1], t[x * 4 + 2], t[x * 4 + 3]};
}
using F4 = std::vector<float>;
const F4 kUntouched{-1, -1, -1, -1};

TEST(D3d11VertexInput, BuffersReachTheVertexShader) {
#ifndef _WIN32
    GTEST_SKIP() << "no Direct3D 11 on this system";
#endif
    Device d;
    if (!d.open()) VAVODO_SKIP_WANTING(vavodo_test::kWindowsTier) << d.why_not;
    plat_d3d_device& dev = *d.dev;
    const float unit[4] = {0, 0, 0, 1};
    plat_d3d_buffer* vconst = d.buffer(PLAT_D3D_USAGE_IMMUTABLE, PLAT_D3D_BIND_VERTEX_BUFFER, 16, unit);
    plat_d3d_buffer* vb = d.buffer(PLAT_D3D_USAGE_DYNAMIC,
                                   PLAT_D3D_BIND_VERTEX_BUFFER | PLAT_D3D_BIND_SHADER_RESOURCE, 4096, nullptr);
    plat_d3d_buffer* ib = d.buffer(PLAT_D3D_USAGE_DYNAMIC, PLAT_D3D_BIND_INDEX_BUFFER, 1024, nullptr);
    uint32_t iota_words[64];
    for (uint32_t i = 0; i < 64; i++) iota_words[i] = i;
    plat_d3d_buffer* iota = d.buffer(PLAT_D3D_USAGE_IMMUTABLE, PLAT_D3D_BIND_VERTEX_BUFFER, sizeof iota_words,
                                     iota_words);
    ASSERT_TRUE(vconst && vb && ib && iota) << "buffers not made";
    plat_d3d_buffer* const slots[3] = {vb, vconst, iota};
    const uint32_t strides[3] = {16, 0, 4}, offsets[3] = {0, 0, 0};
    dev.set_vertex_buffers(0, 3, slots, strides, offsets);
    dev.set_index_buffer(ib, PLAT_DXGI_FORMAT_R32_UINT, 0);

    // The first draw's vertices 0 and 1 (discard), then vertices 2 and 3
    // appended without overwriting: the second draw shows all four.
    auto* v = static_cast<float*>(dev.map_buffer(vb, PLAT_D3D_MAP_WRITE_DISCARD));
    auto* ix = static_cast<uint32_t*>(dev.map_buffer(ib, PLAT_D3D_MAP_WRITE_DISCARD));
    ASSERT_TRUE(v && ix);
    const float first[8] = {1, 2, 3, 4, -32768, 0.5f, 255, -1};
    memcpy(v, first, sizeof first);
    ix[0] = 0;
    ix[1] = 1;
    dev.unmap_buffer(vb);
    dev.unmap_buffer(ib);
    ASSERT_TRUE(d.program("v.a")) << d.why_not;
    dev.draw_indexed(2, 0, 0);
    v = static_cast<float*>(dev.map_buffer(vb, PLAT_D3D_MAP_WRITE_NO_OVERWRITE));
    ix = static_cast<uint32_t*>(dev.map_buffer(ib, PLAT_D3D_MAP_WRITE_NO_OVERWRITE));
    ASSERT_TRUE(v && ix);
    const float second[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    memcpy(v + 8, second, sizeof second);
    ix[2] = 2;
    ix[3] = 3;
    dev.unmap_buffer(vb);
    dev.unmap_buffer(ib);
    dev.draw_indexed(2, 2, 0);
    std::vector<float> t = d.read();
    EXPECT_EQ(texel(t, 0), (F4{1, 2, 3, 4}));
    EXPECT_EQ(texel(t, 1), (F4{-32768, 0.5f, 255, -1}));
    EXPECT_EQ(texel(t, 2), (F4{9, 8, 7, 6}));
    EXPECT_EQ(texel(t, 3), (F4{5, 4, 3, 2}));
    EXPECT_EQ(texel(t, 4), kUntouched);

    // Indices 0 and 1 with base vertex 2 fetch vertices 2 and 3 (drawn at
    // texels 0 and 1: the vertex number does not include the base vertex).
    ASSERT_TRUE(d.program("v.a")) << d.why_not;
    dev.draw_indexed(2, 0, 2);
    t = d.read();
    EXPECT_EQ(texel(t, 0), (F4{9, 8, 7, 6}));
    EXPECT_EQ(texel(t, 1), (F4{5, 4, 3, 2}));
    EXPECT_EQ(texel(t, 2), kUntouched);

    // The absent input: every vertex reads the one stride-0 element.
    ASSERT_TRUE(d.program("v.b")) << d.why_not;
    dev.draw_indexed(2, 0, 0);
    t = d.read();
    EXPECT_EQ(texel(t, 0), (F4{0, 0, 0, 1}));
    EXPECT_EQ(texel(t, 1), (F4{0, 0, 0, 1}));

    // The per-instance number from the start instance.
    ASSERT_TRUE(d.program("float4(float(v.k), 0.0, 0.0, 0.0)")) << d.why_not;
    dev.draw_indexed_instanced(2, 1, 0, 0, 5);
    t = d.read();
    EXPECT_EQ(texel(t, 0), (F4{5, 0, 0, 0}));
    EXPECT_EQ(texel(t, 1), (F4{5, 0, 0, 0}));
    EXPECT_EQ(texel(t, 2), kUntouched);

    // The two buffer views indexed by it: float4 elements and u32 elements
    // of one buffer.
    v = static_cast<float*>(dev.map_buffer(vb, PLAT_D3D_MAP_WRITE_DISCARD));
    ASSERT_NE(v, nullptr);
    for (uint32_t i = 0; i < 64; i++) v[i] = static_cast<float>(100 + i);
    auto* words = reinterpret_cast<uint32_t*>(v + 64);
    for (uint32_t i = 0; i < 16; i++) words[i] = 1000 + i;
    dev.unmap_buffer(vb);
    plat_d3d_srv* consts = nullptr;
    plat_d3d_srv* ring = nullptr;
    ASSERT_EQ(dev.create_buffer_srv(vb, PLAT_DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 16, &consts), 0u);
    d.keep(consts);
    ASSERT_EQ(dev.create_buffer_srv(vb, PLAT_DXGI_FORMAT_R32_UINT, 64, 16, &ring), 0u);
    d.keep(ring);
    plat_d3d_srv* const views[2] = {consts, ring};
    dev.set_vs_views(14, 2, views);
    if (!d.program("float4(float(v.k), float(ring.Load(v.k)), consts.Load(v.k).x, consts.Load(v.k).w)", true)) {
        std::cout << "buffer views not drawn: the installed compiler refuses them (" << d.why_not << ")\n";
        return;
    }
    dev.draw_indexed_instanced(2, 1, 0, 0, 5);
    t = d.read();
    EXPECT_EQ(texel(t, 0), (F4{5, 1005, 120, 123}));
    EXPECT_EQ(texel(t, 1), (F4{5, 1005, 120, 123}));
    EXPECT_EQ(texel(t, 2), kUntouched);
    plat_d3d_srv* const none[2] = {nullptr, nullptr};
    dev.set_vs_views(14, 2, none);
}

// The raw format table's rows, each with bytes that include the extremes:
// the card's reading of them must be the processor's (fetch_attr).
TEST(D3d11VertexInput, GuestFormatsReadAsTheProcessorReadsThem) {
#ifndef _WIN32
    GTEST_SKIP() << "no Direct3D 11 on this system";
#endif
    Device d;
    if (!d.open()) VAVODO_SKIP_WANTING(vavodo_test::kWindowsTier) << d.why_not;
    plat_d3d_device& dev = *d.dev;
    const float unit[4] = {0, 0, 0, 1};
    plat_d3d_buffer* vconst = d.buffer(PLAT_D3D_USAGE_IMMUTABLE, PLAT_D3D_BIND_VERTEX_BUFFER, 16, unit);
    plat_d3d_buffer* iota = d.buffer(PLAT_D3D_USAGE_IMMUTABLE, PLAT_D3D_BIND_VERTEX_BUFFER, 16, unit);
    ASSERT_TRUE(vconst && iota);

    // Eight vertices of 16 bytes: shorts, bytes and floats chosen per vertex.
    const int16_t shorts[kWidth][4] = {{-32768, -32767, 32767, 0}, {1, -1, 12345, -20000}, {32767, -32768, 2, 3},
                                       {0, 0, 0, 0},           {-16384, 16384, 100, -100}, {7, 8, 9, 10},
                                       {-32767, 32766, -1, 1},  {255, -256, 4096, -4096}};
    const uint8_t bytes[kWidth][4] = {{0, 255, 1, 128},   {255, 0, 254, 127}, {0x10, 0x20, 0x30, 0x40}, {0, 0, 0, 0},
                                      {255, 255, 255, 255}, {3, 250, 77, 200}, {128, 129, 130, 131},   {9, 99, 199, 249}};
    const float floats[kWidth][4] = {{1.5f, -2.25f, 0.001f, 3e8f}, {-0.0f, 1e-20f, -1e20f, 65504.0f},
                                     {0, 0, 0, 0},                  {-1, 1, -1, 1},
                                     {123.456f, -7.5f, 0.25f, 2},   {3.4e38f, -3.4e38f, 1e-38f, -1e-38f},
                                     {0.1f, 0.2f, 0.3f, 0.4f},      {1024, 2048, 4096, 8192}};
    struct Row {
        uint32_t type, size;
    };
    const Row rows[] = {{0, 4}, {1, 1}, {1, 2}, {1, 4}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {4, 1}, {4, 2}, {4, 4}};
    g_raw_bgra = (dev.format_support(PLAT_DXGI_FORMAT_B8G8R8A8_UNORM) & PLAT_D3D_FORMAT_SUPPORT_IA_VERTEX_BUFFER) != 0;
    std::string skipped;
    for (const Row& r : rows) {
        raw_fmt f{};
        if (!raw_format(r.type, r.size, &f)) {
            skipped += " type " + std::to_string(r.type) + " (no B8G8R8A8 vertex data on this device)";
            continue;
        }
        uint8_t data[kWidth * 16] = {};
        for (uint32_t v = 0; v < kWidth; v++) {
            uint8_t* at = data + v * 16;
            if (r.type == 1) memcpy(at, shorts[v], 8);
            if (r.type == 0 || r.type == 4) memcpy(at, bytes[v], 4);
            if (r.type == 2) memcpy(at, floats[v], 16);
        }
        plat_d3d_buffer* rows_vb = d.buffer(PLAT_D3D_USAGE_IMMUTABLE, PLAT_D3D_BIND_VERTEX_BUFFER, sizeof data, data);
        ASSERT_NE(rows_vb, nullptr);
        plat_d3d_buffer* const slots[3] = {rows_vb, vconst, iota};
        const uint32_t strides[3] = {16, 0, 0}, offsets[3] = {0, 0, 0};
        dev.set_vertex_buffers(0, 3, slots, strides, offsets);
        const std::string what = "type " + std::to_string(r.type) + " size " + std::to_string(r.size) + " (format " +
                                 std::to_string(f.format) + ")";
        if (!d.program("v.a", false, f.format)) {
            // The raw road's layout fails the same way there and the draw
            // goes to the processor road: only a refusal the device does not
            // announce is a fault.
            if (dev.format_support(f.format) & PLAT_D3D_FORMAT_SUPPORT_IA_VERTEX_BUFFER)
                ADD_FAILURE() << what << ": " << d.why_not;
            else
                skipped += " " + what + " (not offered as vertex data)";
            continue;
        }
        dev.draw(kWidth, 0);
        const std::vector<float> t = d.read();
        // The processor's reading of the same bytes, as inline vertex data.
        s_gpu.inline_source = 1;
        s_gpu.inline_count = sizeof data / 4;
        memcpy(s_gpu.inline_words, data, sizeof data);
        for (uint32_t v = 0; v < kWidth; v++) {
            float want[4];
            ASSERT_EQ(fetch_attr(nv2a_attr{0, r.type, r.size, 16}, v, want), 1) << what;
            for (int c = 0; c < 4; c++)
                EXPECT_LE(std::fabs(t[v * 4 + c] - want[c]), 1e-6f * std::fmax(1.0f, std::fabs(want[c])))
                    << what << " vertex " << v << " component " << c << ": card " << t[v * 4 + c] << ", processor "
                    << want[c];
        }
    }
    s_gpu.inline_source = 0;
    s_gpu.inline_count = 0;
    g_raw_bgra = false;
    if (!skipped.empty()) std::cout << "not read on this device:" << skipped << "\n";
}

}  // namespace
