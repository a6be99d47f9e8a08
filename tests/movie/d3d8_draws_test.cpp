// The movie device's draws on the recording fakes: refused types and counts,
// fans and quad lists as triangle lists, the user-pointer ring with its
// offsets, discards and limits, and indexed pointer draws that upload the
// vertices below the minimum index too.
#include <gtest/gtest.h>

#include <vector>

#include "movie/d3d8_buffers.h"
#include "movie/d3d8_draws.h"
#include "movie/d3d8_results.h"
#include "movie/d3d8_state.h"

#include "movie_fixture.h"

namespace VAVODO_TEST_FILE {

using vavodo_test::FakeD3dDevice;

// The fixture drives draw calls through the device onto fakes that record what each draw would
// have read, so a test checks the vertices and indices fetched and not only the call made. Pointer
// draws copy the caller's memory into a shared ring buffer, or into buffers of their own when
// indexed, while buffer draws use what is bound. Vertex data is mostly numbered by position, so a
// fetched word names the vertex it came from. Tests that make a d3d8_buffer put it in the shared
// list, and teardown unbinds it before releasing it.
class MovieDraws : public MovieDevice {
protected:
    void SetUp() override {
        MovieDevice::SetUp();
        ASSERT_EQ(create(), D3D8_OK);
        dev_SetVertexShader(&g_device, 0x104);
        // Device creation may leave reads behind; clearing them makes reads[0] the first draw of
        // the test itself.
        fake.reads.clear();
    }
    // The stream and the indices are unbound before the references go, so no binding is left
    // pointing at a buffer the test has given up. The base teardown comes last because these calls
    // still need the device.
    void TearDown() override {
        dev_SetStreamSource(&g_device, 0, nullptr, 0);
        dev_SetIndices(&g_device, nullptr, 0);
        for (d3d8_buffer* b : buffers) b->vtbl->Release(b);
        MovieDevice::TearDown();
    }
    // Vertices of 4 bytes each holding their own number.
    static std::vector<uint32_t> numbered(uint32_t n) {
        std::vector<uint32_t> v(n);
        for (uint32_t i = 0; i < n; ++i) v[i] = i;
        return v;
    }
    // Reads the first n vertices back as the recorded draw fetched them, which turns a converted
    // fan or quad list into a list of source vertex numbers.
    static std::vector<uint32_t> words(const MovieFakeDevice::Read& r, uint32_t n) {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < n; ++i) out.push_back(MovieFakeDevice::vertex_word(r, i));
        return out;
    }
    // Gives the map mode, the last word of the log line, for each mapping of the ring. Lines are
    // matched by the ring's address, which leaves out mappings of other buffers.
    std::vector<std::string> map_lines() {
        std::vector<std::string> out;
        for (const std::string& l : fake.log())
            if (l.rfind("map_buffer", 0) == 0 && l.find(hex_of(ring())) != std::string::npos)
                out.push_back(l.substr(l.rfind(' ') + 1));
        return out;
    }
    // The ring is taken to be vertex buffer 0 of the first recorded draw, so a pointer draw
    // through the ring must be the first draw of a test that uses this. It is null before any
    // draw.
    plat_d3d_buffer* ring() { return fake.draws().empty() ? nullptr : fake.draws().front().bound.vertex_buffers[0]; }
    // The text has to match the way the fake's log prints pointers, since map_lines searches for
    // it.
    static std::string hex_of(const void* p) {
        char b[32];
        snprintf(b, sizeof b, "%p", p);
        return b;
    }

    std::vector<d3d8_buffer*> buffers;
};

TEST_F(MovieDraws, RefusedTypesAndCountsAreStillCounted) {
    struct Case {
        uint32_t type, primitives;
    };
    // The last two entries wrap in 32 bits: a triangle strip needs primitives + 2 vertices and a
    // line strip primitives + 1, and 0xFFFFFFFE + 2 and 0xFFFFFFFF + 1 both give 0. The others are
    // types 0, 7 and 9 and a count of zero.
    const Case refused[] = {{7, 3}, {4, 0}, {0, 1}, {9, 1}, {5, 0xFFFFFFFEu}, {3, 0xFFFFFFFFu}};
    for (const Case& c : refused) {
        EXPECT_EQ(dev_DrawPrimitive(&g_device, c.type, 0, c.primitives), D3D8_E_INVALIDARG) << c.type;
        EXPECT_EQ(dev_DrawIndexedPrimitive(&g_device, c.type, 0, 3, 0, c.primitives), D3D8_E_INVALIDARG) << c.type;
    }
    const uint32_t v[12] = {};
    EXPECT_EQ(dev_DrawPrimitiveUP(&g_device, 4, 1, nullptr, 4), D3D8_E_INVALIDARG);
    EXPECT_EQ(dev_DrawPrimitiveUP(&g_device, 4, 1, v, 0), D3D8_E_INVALIDARG);
    const uint16_t idx[3] = {0, 1, 2};
    EXPECT_EQ(dev_DrawIndexedPrimitiveUP(&g_device, 4, 0, 3, 1, nullptr, 101, v, 4), D3D8_E_INVALIDARG);
    EXPECT_EQ(dev_DrawIndexedPrimitiveUP(&g_device, 4, 0, 3, 1, idx, 101, nullptr, 4), D3D8_E_INVALIDARG);
    // Six cases through two methods make 12 calls, and the four pointer draws with a null pointer
    // or a zero stride make 16.
    EXPECT_EQ(g_d3d8_stats.draws, 16u);
    EXPECT_TRUE(fake.draws().empty());
}

TEST_F(MovieDraws, TypesGiveTheirCountAndTopology) {
    struct Case {
        uint32_t type, primitives, count, topology;
    };
    // For n = 5 the vertex counts are n for points, 2n for line lists, n + 1 for line strips, 3n
    // for triangle lists and n + 2 for triangle strips. These five types keep their number as the
    // topology.
    const Case cases[] = {{1, 5, 5, 1}, {2, 5, 10, 2}, {3, 5, 6, 3}, {4, 5, 15, 4}, {5, 5, 7, 5}};
    for (const Case& c : cases) {
        fake.reads.clear();
        EXPECT_EQ(dev_DrawPrimitive(&g_device, c.type, 2, c.primitives), D3D8_OK);
        ASSERT_EQ(fake.reads.size(), 1u);
        EXPECT_EQ(fake.reads[0].count, c.count) << c.type;
        EXPECT_EQ(fake.reads[0].first, 2u) << c.type;
        EXPECT_EQ(fake.bound().topology, c.topology) << c.type;
    }
}

// Every accepted draw prepares the shaders, then the states, then draws.
TEST_F(MovieDraws, ADrawPreparesShadersAndStatesFirst) {
    fake.clear_log();
    EXPECT_EQ(dev_DrawPrimitive(&g_device, 4, 0, 1), D3D8_OK);
    std::vector<std::string> order;
    // Only five calls are kept, compared by their whole first word, so other calls may come
    // between them. A second occurrence of one of the five would fail the comparison as well.
    for (const std::string& l : fake.log()) {
        const std::string name = l.substr(0, l.find(' '));
        if (name == "set_vertex_shader" || name == "set_pixel_shader" || name == "set_blend_state" ||
            name == "set_topology" || name == "draw")
            order.push_back(name);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"set_vertex_shader", "set_pixel_shader", "set_blend_state",
                                               "set_topology", "draw"}));
}

TEST_F(MovieDraws, PointerFansAndQuadsBecomeTriangleLists) {
    const std::vector<uint32_t> v = numbered(8);
    // Triangle i of a fan is (0, i + 1, i + 2), so 3 triangles read 5 vertices and write 9.
    EXPECT_EQ(dev_DrawPrimitiveUP(&g_device, 6, 3, v.data(), 4), D3D8_OK);
    ASSERT_EQ(fake.reads.size(), 1u);
    EXPECT_EQ(fake.reads[0].count, 9u);
    EXPECT_EQ(words(fake.reads[0], 9), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 0, 3, 4}));
    EXPECT_EQ(fake.reads[0].offset, 0u);
    EXPECT_EQ(fake.bound().topology, static_cast<uint32_t>(PLAT_D3D_TOPOLOGY_TRIANGLE_LIST));

    // Quad q is split along its first diagonal into (4q, 4q + 1, 4q + 2) and (4q, 4q + 2, 4q + 3),
    // so 2 quads read 8 vertices and write 12.
    EXPECT_EQ(dev_DrawPrimitiveUP(&g_device, 8, 2, v.data(), 4), D3D8_OK);
    ASSERT_EQ(fake.reads.size(), 2u);
    EXPECT_EQ(fake.reads[1].count, 12u);
    EXPECT_EQ(words(fake.reads[1], 12), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
}

TEST_F(MovieDraws, BufferFansAndQuadsDrawTheSameTriangles) {
    d3d8_buffer* ib = nullptr;
    // 32 bytes of 16-bit indices (format 101) make 16 entries. Only the first 8 are filled, but
    // the range check further down counts all 16.
    ASSERT_EQ(d3d8_CreateIndexBufferImpl(32, 0, 101, &ib), D3D8_OK);
    buffers.push_back(ib);
    const uint16_t list[8] = {10, 11, 12, 13, 14, 15, 16, 17};
    std::memcpy(ib->system, list, sizeof list);
    dev_SetIndices(&g_device, ib, 5);

    // This draw has no indices of its own, so the triangles come from a generated index list.
    // Starting at vertex 3, the fan's 2 triangles are (3, 4, 5) and (3, 5, 6).
    EXPECT_EQ(dev_DrawPrimitive(&g_device, 6, 3, 2), D3D8_OK);
    ASSERT_EQ(fake.reads.size(), 1u);
    std::vector<uint32_t> got;
    for (uint32_t i = 0; i < 6; ++i) got.push_back(MovieFakeDevice::index_at(fake.reads[0], i));
    EXPECT_EQ(got, (std::vector<uint32_t>{3, 4, 5, 3, 5, 6}));
    EXPECT_EQ(fake.bound().index_buffer, ib->buffer) << "the recorded index buffer is bound back";

    // The quad takes entries 2 to 5 of the list, which hold 12 to 15. The base vertex 5 is handed
    // to the draw separately and is not added to the indices, otherwise it would count twice.
    EXPECT_EQ(dev_DrawIndexedPrimitive(&g_device, 8, 0, 8, 2, 1), D3D8_OK);
    ASSERT_EQ(fake.reads.size(), 2u);
    got.clear();
    for (uint32_t i = 0; i < 6; ++i) got.push_back(MovieFakeDevice::index_at(fake.reads[1], i));
    EXPECT_EQ(got, (std::vector<uint32_t>{12, 13, 14, 12, 14, 15}));
    EXPECT_EQ(fake.reads[1].base_vertex, 5);

    // A fan reaching past the index list (16 entries) is refused.
    EXPECT_EQ(dev_DrawIndexedPrimitive(&g_device, 6, 0, 8, 12, 3), D3D8_E_INVALIDARG);
    // The refused fan needed 3 + 2 = 5 entries from entry 12 on, so it would end at 17. Refusing
    // it must leave the index buffer binding as it was.
    EXPECT_EQ(fake.bound().index_buffer, ib->buffer);
}

TEST_F(MovieDraws, BufferFanWithoutIndicesUnbindsItsOwn) {
    EXPECT_EQ(dev_DrawPrimitive(&g_device, 8, 4, 1), D3D8_OK);
    ASSERT_EQ(fake.reads.size(), 1u);
    std::vector<uint32_t> got;
    for (uint32_t i = 0; i < 6; ++i) got.push_back(MovieFakeDevice::index_at(fake.reads[0], i));
    EXPECT_EQ(got, (std::vector<uint32_t>{4, 5, 6, 4, 6, 7}));
    EXPECT_EQ(fake.bound().index_buffer, nullptr);
}

TEST_F(MovieDraws, IndexedBufferDrawsUseTheBaseVertex) {
    // The base vertex is stored even though the buffer is null, and the triangle list below is
    // passed on with it unchanged.
    EXPECT_EQ(dev_SetIndices(&g_device, nullptr, 7), D3D8_OK);
    EXPECT_EQ(dev_DrawIndexedPrimitive(&g_device, 4, 0, 3, 6, 2), D3D8_OK);
    ASSERT_EQ(fake.reads.size(), 1u);
    EXPECT_EQ(fake.reads[0].count, 6u);
    EXPECT_EQ(fake.reads[0].first, 6u);
    EXPECT_EQ(fake.reads[0].base_vertex, 7);
}

TEST_F(MovieDraws, TheRingFillsUpThenDiscards) {
    const std::vector<uint8_t> small(100, 0xAB);
    EXPECT_EQ(dev_DrawPrimitiveUP(&g_device, 1, 25, small.data(), 4), D3D8_OK);
    EXPECT_EQ(dev_DrawPrimitiveUP(&g_device, 1, 25, small.data(), 4), D3D8_OK);
    ASSERT_EQ(fake.reads.size(), 2u);
    EXPECT_EQ(fake.reads[0].offset, 0u);
    // Offsets are rounded up to 16 bytes: 100 becomes 112, and 112 + 100 = 212 becomes 224.
    EXPECT_EQ(fake.reads[1].offset, 112u);
    EXPECT_EQ(d3d8_up_ring_offset(), 224u);

    const std::vector<uint8_t> two(2u << 20, 1), three(3u << 20, 2), five(5u << 20, 3);
    EXPECT_EQ(dev_DrawPrimitiveUP(&g_device, 1, 2048, two.data(), 1024), D3D8_OK);
    EXPECT_EQ(fake.reads[2].offset, 224u);
    // After the 2 MiB draw the ring is used up to 224 + 2097152 = 2097376 bytes. Another 3 MiB
    // does not fit behind that, so writing starts again at offset 0 with a discard, which keeps
    // data of earlier draws intact for them.
    EXPECT_EQ(dev_DrawPrimitiveUP(&g_device, 1, 3072, three.data(), 1024), D3D8_OK);
    EXPECT_EQ(fake.reads[3].offset, 0u);
    EXPECT_EQ(map_lines(), (std::vector<std::string>{"no-overwrite", "no-overwrite", "no-overwrite", "discard"}));
    // 5 MiB is refused outright, without a draw. The buffer count below shows that neither the
    // discard nor this refusal made a second ring.
    EXPECT_EQ(dev_DrawPrimitiveUP(&g_device, 1, 5120, five.data(), 1024), D3D8_E_OUTOFMEMORY);
    EXPECT_EQ(fake.reads.size(), 4u);
    EXPECT_EQ(fake.count(FakeD3dDevice::BUFFER), 5 + 1)
        << "five constant buffers (fixed function, combiners, vertex programs) and one ring";
}

TEST_F(MovieDraws, PointerDrawsBindTheStreamBack) {
    d3d8_buffer* vb = nullptr;
    ASSERT_EQ(d3d8_CreateVertexBufferImpl(64, 0, 0x104, &vb), D3D8_OK);
    buffers.push_back(vb);
    dev_SetStreamSource(&g_device, 0, vb, 24);
    const std::vector<uint32_t> v = numbered(3);
    EXPECT_EQ(dev_DrawPrimitiveUP(&g_device, 4, 1, v.data(), 4), D3D8_OK);
    EXPECT_EQ(fake.bound().vertex_buffers[0], vb->buffer);
    // The stride must be the stream's 24 again, not the 4 of the pointer draw, or a following
    // buffer draw would step through the vertices wrongly.
    EXPECT_EQ(fake.bound().strides[0], 24u);
    EXPECT_EQ(fake.bound().offsets[0], 0u);
}

TEST_F(MovieDraws, RingFailuresAreOutOfMemory) {
    const std::vector<uint32_t> v = numbered(3);
    // The fake's general failure is not passed on: both a ring that can't be made and one that
    // can't be mapped are reported as out of memory. Indexed pointer draws differ and return the
    // fake's own code.
    fake.fail[FakeD3dDevice::BUFFER] = PLAT_D3D_E_FAIL;
    EXPECT_EQ(dev_DrawPrimitiveUP(&g_device, 4, 1, v.data(), 4), D3D8_E_OUTOFMEMORY);
    fake.fail[FakeD3dDevice::BUFFER] = 0;
    fake.fail[FakeD3dDevice::MAP_BUFFER] = PLAT_D3D_E_FAIL;
    EXPECT_EQ(dev_DrawPrimitiveUP(&g_device, 4, 1, v.data(), 4), D3D8_E_OUTOFMEMORY);
    fake.fail[FakeD3dDevice::MAP_BUFFER] = 0;
    EXPECT_EQ(dev_DrawPrimitiveUP(&g_device, 4, 1, v.data(), 4), D3D8_OK) << "the ring is made again";
    EXPECT_EQ(fake.reads.size(), 1u);
}

// Indices from the minimum index on find the vertices they name.
TEST_F(MovieDraws, IndexedPointerDrawsUploadFromVertexZero) {
    const std::vector<uint32_t> v = numbered(8);
    const uint16_t indices[3] = {4, 5, 6};
    const int live_before = live();
    // Minimum index 4 and 3 vertices upload 7 vertices, 28 bytes. Indices stay as the caller wrote
    // them, so vertex 4 must sit at position 4; an upload starting at the minimum index would
    // shift each fetch by 4.
    EXPECT_EQ(dev_DrawIndexedPrimitiveUP(&g_device, 4, 4, 3, 1, indices, 101, v.data(), 4), D3D8_OK);
    ASSERT_EQ(fake.reads.size(), 1u);
    const MovieFakeDevice::Read& r = fake.reads[0];
    ASSERT_EQ(r.vertices.size(), 7u * 4) << "minimum index + vertex count vertices";
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t index = MovieFakeDevice::index_at(r, i);
        EXPECT_EQ(index, 4 + i);
        EXPECT_EQ(MovieFakeDevice::vertex_word(r, index), 4 + i);
    }
    EXPECT_EQ(r.index_format, static_cast<uint32_t>(PLAT_DXGI_FORMAT_R16_UINT));
    EXPECT_EQ(fake.bound().vertex_buffers[0], nullptr) << "nothing keeps the draw's own buffers bound";
    EXPECT_EQ(fake.bound().index_buffer, nullptr);
    // The sum is 1 layout, 4 samplers and 3 state objects (blend, depth and rasterizer); the
    // draw's own vertex and index buffers are gone.
    EXPECT_EQ(live(), live_before + 1 + 4 + 3) << "only the layout, samplers and states of the draw remain";

    // A quad list of 32-bit indices.
    const uint32_t wide[4] = {7, 6, 5, 4};
    EXPECT_EQ(dev_DrawIndexedPrimitiveUP(&g_device, 8, 0, 8, 1, wide, 102, v.data(), 4), D3D8_OK);
    std::vector<uint32_t> got;
    for (uint32_t i = 0; i < 6; ++i) got.push_back(MovieFakeDevice::index_at(fake.reads[1], i));
    EXPECT_EQ(got, (std::vector<uint32_t>{7, 6, 5, 7, 5, 4}));

    // The index buffer failing gives back the vertex buffer.
    fake.fail[FakeD3dDevice::BUFFER] = PLAT_D3D_E_INVALIDARG;
    // One more creation is allowed, which is the vertex buffer, and the next one, the index
    // buffer, fails. An equal live count afterwards shows the first was released.
    fake.fail_after[FakeD3dDevice::BUFFER] = fake.count(FakeD3dDevice::BUFFER) + 1;
    const int live_now = live();
    EXPECT_EQ(dev_DrawIndexedPrimitiveUP(&g_device, 4, 0, 3, 1, indices, 101, v.data(), 4), PLAT_D3D_E_INVALIDARG);
    EXPECT_EQ(live(), live_now);
}

TEST_F(MovieDraws, ReleaseGivesBackTheRing) {
    const std::vector<uint32_t> v = numbered(3);
    EXPECT_EQ(dev_DrawPrimitiveUP(&g_device, 4, 1, v.data(), 4), D3D8_OK);
    // A non-zero offset first, so that the zero after the release shows a reset and not a ring
    // that was unused all along.
    EXPECT_NE(d3d8_up_ring_offset(), 0u);
    EXPECT_EQ(dev_Release(&g_device), 0u);
    EXPECT_EQ(d3d8_up_ring_offset(), 0u);
    EXPECT_EQ(live(), 0);
}

}  // namespace
