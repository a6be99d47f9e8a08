// Vertex and index buffers, maps and buffer views of the fake device: what
// the draw tests rely on. The fake keeps a buffer's bytes across maps, keeps
// what each indexed draw had bound, and refuses what the real device refuses.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/d3d11_fake.h"

namespace VAVODO_TEST_FILE {

using vavodo_test::FakeD3dDevice;

// All three bind flags together let one buffer from the helper below serve as vertex buffer, index
// buffer and source of a shader view.
constexpr uint32_t kDynamicBind =
    PLAT_D3D_BIND_VERTEX_BUFFER | PLAT_D3D_BIND_INDEX_BUFFER | PLAT_D3D_BIND_SHADER_RESOURCE;

// Makes a CPU-writable dynamic buffer without initial contents. A failed creation is recorded as a
// test failure but does not stop the caller, which may then receive null. The caller owns the
// returned reference and must release it.
plat_d3d_buffer* dynamic_buffer(FakeD3dDevice& dev, uint32_t size) {
    plat_d3d_buffer* b = nullptr;
    EXPECT_EQ(dev.create_buffer({size, PLAT_D3D_USAGE_DYNAMIC, kDynamicBind, PLAT_D3D_CPU_ACCESS_WRITE, 0, 0},
                                nullptr, &b),
              0u);
    return b;
}

// Writes two neighbouring 16-byte ranges through two separate maps, then reads the fake's storage
// directly to see that the second map kept what the first one wrote.
TEST(D3d11FakeBuffers, MapsKeepTheirBytesInBothModes) {
    FakeD3dDevice dev;
    plat_d3d_buffer* b = dynamic_buffer(dev, 64);
    ASSERT_NE(b, nullptr);
    auto* p = static_cast<uint8_t*>(dev.map_buffer(b, PLAT_D3D_MAP_WRITE_DISCARD));
    ASSERT_NE(p, nullptr);
    // The first map is still open here, so this one must return null; p stays valid for the memset
    // that follows.
    EXPECT_EQ(dev.map_buffer(b, PLAT_D3D_MAP_WRITE_NO_OVERWRITE), nullptr) << "one map at a time";
    memset(p, 0x11, 16);
    dev.unmap_buffer(b);
    p = static_cast<uint8_t*>(dev.map_buffer(b, PLAT_D3D_MAP_WRITE_NO_OVERWRITE));
    ASSERT_NE(p, nullptr);
    memset(p + 16, 0x22, 16);
    dev.unmap_buffer(b);
    // Bytes 0 to 15 come from the discard map and 16 to 31 from the no-overwrite map. Byte 32 lies
    // just past both writes and must still be zero.
    const auto& bytes = FakeD3dDevice::buffer_of(b).bytes;
    EXPECT_EQ(bytes[0], 0x11);
    EXPECT_EQ(bytes[31], 0x22);
    EXPECT_EQ(bytes[32], 0);
    std::vector<std::string> modes;
    // The mode is the last word of each map_buffer line. Three modes are expected although only
    // two maps succeeded, because the refused map is logged as well.
    for (const std::string& line : dev.log())
        if (line.rfind("map_buffer ", 0) == 0) modes.push_back(line.substr(line.rfind(' ') + 1));
    EXPECT_EQ(modes, (std::vector<std::string>{"discard", "no-overwrite", "no-overwrite"}));
    b->release();
}

// Runs tables of buffer and view descriptions, each row saying whether creation must succeed, and
// ends by checking that no object of the device is left alive.
TEST(D3d11FakeBuffers, RefusesWhatTheDeviceRefuses) {
    FakeD3dDevice dev;
    const float one[4] = {0, 0, 0, 1};
    struct Row {
        const char* what;
        plat_d3d_buffer_desc desc;
        const void* initial;
        bool made;
    };
    const Row rows[] = {
        {"immutable with contents", {16, PLAT_D3D_USAGE_IMMUTABLE, PLAT_D3D_BIND_VERTEX_BUFFER, 0, 0, 0}, one, true},
        {"immutable without contents", {16, PLAT_D3D_USAGE_IMMUTABLE, PLAT_D3D_BIND_VERTEX_BUFFER, 0, 0, 0}, nullptr,
         false},
        {"dynamic without write access", {16, PLAT_D3D_USAGE_DYNAMIC, PLAT_D3D_BIND_VERTEX_BUFFER, 0, 0, 0}, nullptr,
         false},
        {"no bytes", {0, PLAT_D3D_USAGE_DEFAULT, PLAT_D3D_BIND_VERTEX_BUFFER, 0, 0, 0}, nullptr, false},
    };
    for (const Row& r : rows) {
        plat_d3d_buffer* b = nullptr;
        const uint32_t code = dev.create_buffer(r.desc, r.initial, &b);
        // Success needs both a zero code and a non-null pointer, so a zero code without an object
        // counts as not made.
        EXPECT_EQ(code == 0 && b, r.made) << r.what;
        if (b && r.initial) {
            // The 16 bytes compared are the whole buffer: four floats, matching the size in the
            // row's description.
            EXPECT_EQ(memcmp(FakeD3dDevice::buffer_of(b).bytes.data(), one, 16), 0) << r.what;
            EXPECT_EQ(dev.map_buffer(b, PLAT_D3D_MAP_WRITE_DISCARD), nullptr) << "an immutable buffer is not mapped";
        }
        if (b) b->release();
    }

    plat_d3d_buffer* b = dynamic_buffer(dev, 64);
    EXPECT_EQ(dev.map_buffer(b, 1), nullptr) << "a read map of a dynamic buffer";
    // Lacks the shader resource bind flag, which is the only reason its row in the view table
    // below must fail.
    plat_d3d_buffer* vertex_only = nullptr;
    ASSERT_EQ(dev.create_buffer({64, PLAT_D3D_USAGE_DYNAMIC, PLAT_D3D_BIND_VERTEX_BUFFER, PLAT_D3D_CPU_ACCESS_WRITE,
                                 0, 0},
                                nullptr, &vertex_only),
              0u);
    // Both first and elements count elements of the view's format, not bytes, so the same numbers
    // reach differently far into a buffer.
    struct View {
        const char* what;
        plat_d3d_buffer* buffer;
        uint32_t format, first, elements;
        bool made;
    };
    // Buffer b holds 64 bytes. With 16-byte float4 elements, first 1 plus 3 elements ends at
    // exactly 64 and fits, while 1 plus 4 ends at 80 and is refused. With 4-byte elements, 4 plus
    // 12 also ends at 64.
    const View views[] = {
        {"float4 elements", b, PLAT_DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 3, true},
        {"u32 elements", b, PLAT_DXGI_FORMAT_R32_UINT, 4, 12, true},
        {"past the end", b, PLAT_DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 4, false},
        {"no elements", b, PLAT_DXGI_FORMAT_R32_UINT, 0, 0, false},
        {"another format", b, PLAT_DXGI_FORMAT_R8G8B8A8_UNORM, 0, 4, false},
        {"not a shader resource", vertex_only, PLAT_DXGI_FORMAT_R32_UINT, 0, 4, false},
        {"no buffer", nullptr, PLAT_DXGI_FORMAT_R32_UINT, 0, 4, false},
    };
    for (const View& v : views) {
        plat_d3d_srv* srv = nullptr;
        const uint32_t code = dev.create_buffer_srv(v.buffer, v.format, v.first, v.elements, &srv);
        EXPECT_EQ(code == 0 && srv, v.made) << v.what;
        // A refused row has no view to inspect or release.
        if (!srv) continue;
        EXPECT_EQ(FakeD3dDevice::view_of(srv).buffer, v.buffer) << v.what;
        EXPECT_EQ(FakeD3dDevice::view_of(srv).first, v.first) << v.what;
        EXPECT_EQ(FakeD3dDevice::view_of(srv).elements, v.elements) << v.what;
        srv->release();
    }
    vertex_only->release();
    b->release();
    // Holds only if each buffer and view made above was released, and if the refused creations
    // left nothing behind.
    EXPECT_EQ(dev.live(), 0);
}

// Sets the bindings once, issues three indexed draws and compares the recorded arguments and
// state. Only the mapping of the index buffer changes between the draws.
TEST(D3d11FakeBuffers, IndexedDrawsRecordWhatWasBound) {
    FakeD3dDevice dev;
    plat_d3d_buffer* vb = dynamic_buffer(dev, 256);
    plat_d3d_buffer* ib = dynamic_buffer(dev, 256);
    plat_d3d_srv* view = nullptr;
    ASSERT_EQ(dev.create_buffer_srv(vb, PLAT_DXGI_FORMAT_R32_UINT, 0, 8, &view), 0u);
    // The null in the middle slot checks that a gap is recorded as a gap and that slot 2 still
    // gets its own stride of 4.
    plat_d3d_buffer* const buffers[3] = {vb, nullptr, ib};
    const uint32_t strides[3] = {32, 0, 4}, offsets[3] = {64, 0, 0};
    dev.set_vertex_buffers(0, 3, buffers, strides, offsets);
    dev.set_index_buffer(ib, PLAT_DXGI_FORMAT_R32_UINT, 8);
    plat_d3d_srv* const views[2] = {nullptr, view};
    // Starts at slot 14 with two entries, so the null lands in slot 14 and the view in slot 15.
    dev.set_vs_views(14, 2, views);
    dev.draw_indexed(6, 3, -2);
    // The arguments are index count, instance count, first index, base vertex and first instance:
    // 9 indices, 1 instance, starting at index 12 and instance 40.
    dev.draw_indexed_instanced(9, 1, 12, 0, 40);
    // The map stays open across the next draw and is closed only after it, so that draw alone has
    // a bound buffer mapped.
    ASSERT_NE(dev.map_buffer(ib, PLAT_D3D_MAP_WRITE_NO_OVERWRITE), nullptr);
    dev.draw_indexed(3, 0, 0);
    dev.unmap_buffer(ib);

    const auto draws = dev.draws();
    ASSERT_EQ(draws.size(), 3u);
    const FakeD3dDevice::Draw& a = draws[0];
    EXPECT_TRUE(a.indexed);
    EXPECT_EQ(a.indices, 6u);
    EXPECT_EQ(a.first_index, 3u);
    EXPECT_EQ(a.base_vertex, -2);
    // A plain indexed draw records zero instances, which tells it apart from an instanced draw of
    // a single instance, recorded as 1.
    EXPECT_EQ(a.instances, 0u);
    EXPECT_EQ(a.bound.vertex_buffers[0], vb);
    EXPECT_EQ(a.bound.vertex_buffers[1], nullptr);
    EXPECT_EQ(a.bound.strides[0], 32u);
    EXPECT_EQ(a.bound.offsets[0], 64u);
    EXPECT_EQ(a.bound.strides[2], 4u);
    EXPECT_EQ(a.bound.index_buffer, ib);
    EXPECT_EQ(a.bound.index_format, uint32_t{PLAT_DXGI_FORMAT_R32_UINT});
    EXPECT_EQ(a.bound.index_offset, 8u);
    EXPECT_EQ(a.bound.vs_views[14], nullptr);
    EXPECT_EQ(a.bound.vs_views[15], view);
    EXPECT_FALSE(a.reads_mapped);
    EXPECT_EQ(draws[1].instances, 1u);
    EXPECT_EQ(draws[1].first_instance, 40u);
    EXPECT_EQ(draws[1].first_index, 12u);
    EXPECT_TRUE(draws[2].reads_mapped) << "a draw while its index buffer is mapped";
    // The instanced draw counts as DRAW_INDEXED too, which makes three; none of them may show up
    // under DRAW.
    EXPECT_EQ(dev.count(FakeD3dDevice::DRAW_INDEXED), 3);
    EXPECT_EQ(dev.count(FakeD3dDevice::DRAW), 0);
    view->release();
    ib->release();
    vb->release();
}

// Checks the default answer first, then replaces it through the format_of callback, which from
// then on decides the result for the formats asked about.
TEST(D3d11FakeBuffers, FormatSupportIsChosenByTheTest) {
    FakeD3dDevice dev;
    EXPECT_TRUE(dev.format_support(PLAT_DXGI_FORMAT_B8G8R8A8_UNORM) & PLAT_D3D_FORMAT_SUPPORT_IA_VERTEX_BUFFER);
    dev.format_of = [](uint32_t f) { return f == PLAT_DXGI_FORMAT_B8G8R8A8_UNORM ? PLAT_D3D_FORMAT_SUPPORT_TEXTURE2D : 0u; };
    // Compares the whole mask rather than one bit, so the vertex buffer support seen in the
    // default answer must be gone.
    EXPECT_EQ(dev.format_support(PLAT_DXGI_FORMAT_B8G8R8A8_UNORM), PLAT_D3D_FORMAT_SUPPORT_TEXTURE2D);
    EXPECT_EQ(dev.format_support(PLAT_DXGI_FORMAT_R32_UINT), 0u);
}

}  // namespace
