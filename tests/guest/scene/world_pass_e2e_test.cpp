// End to end into a picture: one area of one draw-tree node whose geometry
// is one bucket holding a quad, under one dynamic item and one ground mark.
// The lists opened, the walk with the real visibility code on a view record
// the real frustum routines built, then the scene pass driver with the real
// world geometry pass (its states, constants and bucket loop); through the
// library, the front end and the software renderer.
// The vertex programs are small ones of the image's kind planted where the
// cache finds them (positions in screen pixels passed through; coordinates
// from the texture-matrix registers), the light pass's pixel program one
// combiner stage: falloff texel times the item's colour. The picture shows
// the quad in its texture's colour, brighter inside the item's sphere, and
// the mark's texture over it.
#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "../core/view_record_builder.h"
#include "guest/d3d/frontend_walk.h"
#include "guest/d3d/surface_fixture.h"
#include "guest/render/collidable.h"
#include "guest/render/fog.h"
#include "guest/render/render_state.h"
#include "guest/scene/ground_marks.h"
#include "guest/scene/render_view.h"
#include "guest/scene/world_buckets.h"
#include "guest/world/world_block.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace scene;

constexpr uint32_t kW = 64, kH = 48, kSide = 16;
constexpr uint32_t kClearColour = 0xFF203040;
constexpr uint32_t kQuadColour = 0xFF406080;  // the world texture's one colour
constexpr uint32_t kMarkColour = 0xFF30C020;  // the mark texture's opaque middle
constexpr uint32_t kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;
// The quad in screen pixels, the item's sphere and the mark around points on it.
constexpr float kLeft = 4, kTop = 8, kRight = 60, kBottom = 40;
constexpr float kItemX = 16, kItemY = 24, kItemRadius = 16;
constexpr float kMarkX = 44, kMarkY = 24, kMarkSize = 12;
// Odd image constants: the falloff scale (which is also the mark box's reach
// factor and the frustum set-up's half-angle factor), the mark's texture
// scale and box height.
constexpr float kFalloffScale = 0.625f, kMarkScale = 0.75f, kMarkHalfHeight = 3.5f;
constexpr uint32_t kFalloffScaleAt = 0x0018AC34, kMarkScaleAt = 0x0018AC38, kMarkHeightAt = 0x00171308;
constexpr uint32_t kFilterTable = 0x0004792C;
constexpr uint32_t kAlphaReference = 0x40;
constexpr uint32_t kMarkTexture = 2;

// Vertex declaration (register, type) and the program instructions.
constexpr uint32_t kFloat2 = 0x22, kFloat3 = 0x32, kColour = 0x40;
constexpr uint32_t kPosition = 0, kDiffuse = 3, kCoordinates = 9;
constexpr uint32_t kX = 8, kY = 4, kAll = 15;
constexpr uint32_t kMarkShader = 2, kLightShader = 8, kLightPixelShader = 5;
constexpr uint32_t kLightRegister = 100, kMarkRegister = 101;

using Instruction = std::array<uint32_t, 4>;
// o[out] = v[in].
Instruction move(uint32_t out, uint32_t in) {
    return {0, 1u << 21 | in << 9 | 0x1B, 2u << 26, kAll << 12 | 1u << 11 | out << 3};
}
// o[out].mask = dot(v[in], c[constant]).
Instruction dot4(uint32_t out, uint32_t mask, uint32_t in, uint32_t constant) {
    return {0, 7u << 21 | constant << 13 | in << 9 | 0x1B, 2u << 26 | 0x360000 | 3u << 11, mask << 12 | 1u << 11 | out << 3};
}

// Game colour order for the item: red, green, blue as floats.
constexpr float kItemRed = 1.0f, kItemGreen = 0.5f, kItemBlue = 0.25f;

class WorldPassEndToEnd : public CreatedDeviceWalk<D3DSurfaceTest, 0x3D1C0000u> {
protected:
    // The view tables and constants of the frustum tests.
    struct ViewTables : ViewRecordTest {
        using ViewRecordTest::plant_tables;
        using ViewRecordTest::put4;
    };

    void TearDown() override {
        fakes_.clear();
        CreatedDeviceWalk::TearDown();
    }
    FakeFn& fake(uint32_t address, uint32_t pops) {
        fakes_.push_back(std::make_unique<FakeFn>(address, pops));
        return *fakes_.back();
    }
    uint32_t block(uint32_t bytes) {
        const uint32_t b = contiguous(bytes);
        EXPECT_NE(b, 0u) << "no contiguous memory";
        blocks_.push_back(b);
        return b;
    }

    // A vertex program made by the library over the world's vertex layout
    // (position, colour, coordinates and a second pair: 32 bytes).
    uint32_t program(std::initializer_list<Instruction> code) {
        const uint32_t declaration = heap(8 + 4 * 4), function = heap(4 + 16 * uint32_t(code.size())), handle = heap(4);
        uint32_t at = declaration;
        wr32(at, 0x20000000);
        for (const auto& [r, type] : {std::pair<uint32_t, uint32_t>{0, kFloat3}, {3, kColour}, {9, kFloat2}, {10, kFloat2}})
            wr32(at += 4, 0x40000000u | type << 16 | r);
        wr32(at + 4, 0xFFFFFFFF);
        wr32(function, uint32_t(code.size()) << 16 | 0x2078);
        uint32_t i = 0;
        for (const Instruction& w : code) {
            for (uint32_t k = 0; k < 4; k++) wr32(function + 4 + 16 * i + 4 * k, w[k] | (k == 3 && i + 1 == code.size()));
            i++;
        }
        EXPECT_EQ(GuestCall(0x00116900).args({declaration, function, handle, 0}).pops(16).result(Result::Eax).run().eax,
                  0u);
        return rd32(handle);
    }
    // The world's program passes position, colour and coordinates; the mark's
    // projects its texture through the two registers of its matrix; the
    // light's the falloff through the first item's.
    void plant_programs() {
        const uint32_t world = program({move(kPosition, 0), move(kDiffuse, 3), move(kCoordinates, 9)});
        const uint32_t mark = program({move(kPosition, 0), move(kDiffuse, 3), dot4(kCoordinates, kX, 0, kMarkRegister),
                                       dot4(kCoordinates, kY, 0, kMarkRegister + 1)});
        const uint32_t light = program({move(kPosition, 0), dot4(kCoordinates, kX, 0, kLightRegister),
                                        dot4(kCoordinates, kY, 0, kLightRegister + 1)});
        for (uint32_t id = 0; id < render::kVertexShaderCount; id++)
            wr32(render::kVsHandles + 4 * id, id == kMarkShader ? mark : id == kLightShader ? light : world);
        wr32(render::kVsCurrent, 0xFFFF);
        for (uint32_t a = render::kPsHandles; a < render::kPsCurrent; a += 4) wr32(a, 0);
        wr32(render::kPsHandles + 4 * kLightPixelShader, light_pixel_program());
    }
    // One combiner stage into spare 0: texture 0 times constant 0 (colour and
    // alpha); constant 0 feeds every stage's first factor. The library's
    // tables: each constant's register nibbles, the clamp bounds, the scale.
    uint32_t light_pixel_program() {
        const uint32_t d = heap(60 * 4);
        wr32(d + 4 * 0, 0x18110000);   // alpha inputs: t0.a, c0.a
        wr32(d + 4 * 26, 0xC0);        // alpha outputs: A.B to spare 0
        wr32(d + 4 * 34, 0x08010000);  // colour inputs: t0, c0
        wr32(d + 4 * 45, 0xC0);        // colour outputs: A.B to spare 0
        wr32(d + 4 * 53, 1);           // one stage
        wr32(d + 4 * 54, 1);           // stage 0 samples a 2D texture
        wr32(d + 4 * 58, 0x88888888);
        wr32(d + 4 * 59, 0x88);
        ImagePlanter()
            .words(0x001D85C0, {0x00000000, 0x11111111, 0x22222222, 0x33333333})
            .words(0x001D85A0, {vavodo_bits(1.0f), vavodo_bits(1.0f), vavodo_bits(1.0f), vavodo_bits(1.0f)})
            .words(0x001D85B0, {vavodo_bits(255.0f), vavodo_bits(255.0f), vavodo_bits(255.0f), vavodo_bits(255.0f)});
        return d;
    }

    // A 16 x 16 swizzled A8R8G8B8 texture whose header lies at `header`:
    // texel (x, y) at the interleave of their bits, x in the even ones.
    void texture(uint32_t header, uint32_t (*texel)(uint32_t x, uint32_t y)) {
        const uint32_t texels = block(kSide * kSide * 4);
        for (uint32_t y = 0; y < kSide; y++)
            for (uint32_t x = 0; x < kSide; x++) {
                uint32_t at = 0;
                for (uint32_t b = 0; b < 4; b++) at |= (x >> b & 1) << (2 * b) | (y >> b & 1) << (2 * b + 1);
                wr32(texels + 4 * at, texel(x, y));
            }
        GuestCall(0x00127827)
            .args({kSide, kSide, 1, 0, 6, 0, header, texels, kSide * 4})
            .pops(36)
            .result(Result::Eax)
            .run();
    }

    // The view record at +0x18 of the render view: a 90-degree frustum from
    // 1 to 200 along y, its apex at (32, -60, 0), over the whole quad.
    uint32_t view() {
        const uint32_t v = heap(RenderView::kBytes), record = v + 0x18;
        const float xs[4] = {-1, 1, 1, -1}, zs[4] = {1, 1, -1, -1};
        const float near = 1, far = 200;
        for (uint32_t k = 0; k < 4; k++) {
            ViewTables::put4(record + 16 * k, xs[k] * near, near, zs[k] * near, 1);
            ViewTables::put4(record + 16 * (k + 4), xs[k] * far, far, zs[k] * far, 1);
        }
        ViewTables::put4(record + 128, 0, (near + far) / 2, 0, 1);
        const uint32_t m = heap(64);
        for (uint32_t r = 0; r < 4; r++)
            ViewTables::put4(m + 16 * r, r == 0 ? 1 : 0, r == 1 ? 1 : 0, r == 2 ? 1 : 0, r == 3 ? 1 : 0);
        ViewTables::put4(m + 48, 32, -60, 0, 1);
        GuestCall(0x000F79A0).ecx(record).args({m}).pops(4).run();
        return v;
    }

    std::vector<std::unique_ptr<FakeFn>> fakes_;
    std::vector<FakeVtable> tables_;
};

uint32_t quad_texel(uint32_t, uint32_t) { return kQuadColour; }
// A disc of radius 5 texels: white inside, black (opaque) outside.
uint32_t falloff_texel(uint32_t x, uint32_t y) {
    const float dx = float(x) - 7.5f, dy = float(y) - 7.5f;
    return dx * dx + dy * dy < 25.0f ? kWhite : kBlack;
}
// The mark's middle 8 x 8 texels opaque, the rest transparent.
uint32_t mark_texel(uint32_t x, uint32_t y) { return x >= 4 && x < 12 && y >= 4 && y < 12 ? kMarkColour : 0; }

TEST_P(WorldPassEndToEnd, QuadLitUnderTheItemAndMarked) {
    create_for_walk();
    const Target screen = bound_target(kW, kH);
    // Depth cleared to 0: the reset's test passes the quad at depth 0, and
    // the light and mark passes' "equal" passes it again.
    GuestCall(0x00118A90).args({0, 0, 0xF3, kClearColour, vavodo_bits(0.0f), 0}).pops(24).run();
    plant_programs();
    ViewTables::plant_tables();
    ImagePlanter()
        .f32(kFalloffScaleAt, kFalloffScale)
        .f32(kMarkHeightAt, kMarkHalfHeight)
        .words(kFilterTable, {0x000476DC, 0x000476A4, 0x000476CE, 0x000476C4, 0x000476B2, 0x000476A4});
    wr8(render::FogState::kOn, 0);

    // The level's geometry: textures 0 (the quad's) and 1 (the mark's), one
    // normal bucket 0 (n = 1: buckets 1 and 3 are the special ones).
    const uint32_t set = heap(0x20), textures = heap(2 * GeometryTexture::kBytes);
    wr32(set + GeometrySet::kCount, 1);
    wr32(set + GeometrySet::kTextures, textures);
    wr32(textures + GeometryTexture::kFilter, 1);
    wr32(textures + GeometryTexture::kSecondFilter, 0);
    texture(textures + GeometryTexture::kHeader, quad_texel);
    const uint32_t mark_record = textures + GeometryTexture::kBytes;
    texture(mark_record + GeometryTexture::kHeader, mark_texel);
    texture(kFalloffTexture, falloff_texel);
    const uint32_t vertices = block(4 * 32), vertex_buffers = heap(GeometryBuffer::kBytes);
    const float corners[4][4] = {{kLeft, kTop, 0, 0}, {kLeft, kBottom, 0, 1}, {kRight, kTop, 1, 0}, {kRight, kBottom, 1, 1}};
    for (uint32_t i = 0; i < 4; i++) {
        const uint32_t v = vertices + 32 * i;
        wrf(v, corners[i][0]);
        wrf(v + 4, corners[i][1]);
        wrf(v + 8, 0.0f);
        wr32(v + 12, 0xFFFFFFFF);
        wrf(v + 16, corners[i][2]);
        wrf(v + 20, corners[i][3]);
    }
    wr32(vertex_buffers, 1);
    wr32(vertex_buffers + 4, vertices & 0x0FFFFFFF);
    wr32(set + GeometrySet::kVertexBuffers, vertex_buffers);
    const uint32_t index_buffers = heap(GeometryBuffer::kBytes), indices = heap(8);
    for (uint16_t i = 0; i < 4; i++) wr16(indices + 2 * i, i);
    wr32(index_buffers + GeometryBuffer::kData, indices);
    wr32(set + GeometrySet::kIndexBuffers, index_buffers);
    wr32(WorldDrawBuckets::kGeometry, set);
    wr32(WorldDrawBuckets::kSpecial, 4);
    wr32(WorldDrawBuckets::kAlphaRef, kAlphaReference);
    wr32(WorldDrawBuckets::kCullSwitch, 0);
    wr32(WorldDrawBuckets::kUsedArray, heap(16));
    wr32(WorldDrawBuckets::kHeads, heap(16));

    // The area: one node over the quad with its geometry record of one draw
    // node (a strip of the four vertices).
    const uint32_t node = heap(DrawTreeNode::kBytes), record = heap(DrawGeometryRecord::kNodes + BucketDrawNode::kBytes);
    ViewTables::put4(node + DrawTreeNode::kBoundsLow, 0, 0, -2, 1);
    ViewTables::put4(node + DrawTreeNode::kBoundsHigh, float(kW), float(kH), 2, 1);
    wr32(node + DrawTreeNode::kGeometry, record);
    wr32(record + DrawGeometryRecord::kNodeCount, 1);
    const uint32_t draw = DrawGeometryRecord::node(record, 0);
    wr32(draw + BucketDrawNode::kTexture, 0);
    wr32(draw + BucketDrawNode::kSecond, 0xFFFFFFFF);
    wr32(draw + BucketDrawNode::kBucket, 0);
    wr32(draw + BucketDrawNode::kAlternative, 0xFFFFFFFF);
    wr32(draw + BucketDrawNode::kFlags, 0);
    wr32(draw + BucketDrawNode::kIndexCount, 4);
    const uint32_t node_arrays = heap(4), queued = heap(4);
    wr32(node_arrays, node);
    wr32(queued, heap(4));
    wr32(DrawTreeAreas::kNodeArrays, node_arrays);
    wr32(DrawTreeAreas::kQueuedBits, queued);

    // The item: its sphere around a point of the quad, its collision box over
    // the node's.
    const uint32_t item = heap(0x40), volume = heap(0x110), vtable = heap(0x100);
    wrf(item + DrawItem::kRed, kItemRed);
    wrf(item + DrawItem::kGreen, kItemGreen);
    wrf(item + DrawItem::kBlue, kItemBlue);
    wrf(item + DrawItem::kRadius, kItemRadius);
    wrf(item + DrawItem::kX, kItemX);
    wrf(item + DrawItem::kY, kItemY);
    wrf(item + DrawItem::kZ, 0);
    ViewTables::put4(volume + render::collidable::kVolumeMin, 8, 8, -1, 1);
    ViewTables::put4(volume + render::collidable::kVolumeMax, 24, 40, 1, 1);
    wr32(item + DrawItem::kBounds, vtable);
    tables_.emplace_back(vtable);
    tables_.back().slot(render::collidable::kSlotVolume, fake(0, 0).returns_eax(volume));
    const uint32_t list = heap(8), link = heap(8);
    wr32(list + PooledLinkList::kUsed, link);
    wr32(link + PooledLink::kItem, item);

    // The world subsystem's borders: the bucket insert and the projection
    // entry take as its set-up files them, the area list, the geometry pass
    // (the render reset, then the bucket loop on a frame of its own).
    fake(0x00047170, 0).args(1).body([](const FakeCall& c) {
        const uint32_t d = c.arg(0), head = rd32(WorldDrawBuckets::kHeads) + 4 * rd32(d + BucketDrawNode::kBucket);
        if (rd32(head) == 0) {
            const uint32_t n = rd32(WorldDrawBuckets::kUsedCount);
            wr32(rd32(WorldDrawBuckets::kUsedArray) + 4 * n, rd32(d + BucketDrawNode::kBucket));
            wr32(WorldDrawBuckets::kUsedCount, n + 1);
        }
        wr32(d + BucketDrawNode::kNext, rd32(head));
        wr32(head, d);
    });
    fake(0x00047120, 0).args(2).body([](const FakeCall& c) {
        const uint32_t n = rd32(ProjectionEntry::kCountWord), e = ProjectionEntry::entry(n);
        uint32_t items = 0;
        for (uint32_t l = c.arg(1); l != 0 && items < ProjectionEntry::kMaxItems; l = rd32(l + PooledLink::kNext))
            wr32(e + ProjectionEntry::kItems + 4 * items++, rd32(l + PooledLink::kItem));
        wr32(e + ProjectionEntry::kCount, items);
        wr32(e + ProjectionEntry::kGeometry, c.arg(0));
        wr32(ProjectionEntry::kCountWord, n + 1);
    });
    fake(0x00043BB0, 0).returns_eax(1);
    fake(0x00043B90, 0).args(1).returns_eax(node);
    // The world the geometry pass takes its render parameters from: the
    // texture scale's divisor 1, every channel still.
    const uint32_t world = heap(0x100), params = heap(world::WorldRenderParams::kBytes);
    wr32(world + world::World::kRenderParams, params);
    wrf(params + world::WorldRenderParams::kScaleDivisor, 1.0f);
    wr32(world::WorldGlobals::kWorld, world);
    wrf(world::WorldGlobals::kGameTime, 0.0f);

    // The mark, through the list reset and its placement.
    GuestCall(0x0004DF10).pops(0).result(Result::Eax).run();
    GuestCall(0x0004DF40).args({kMarkTexture, mark_record}).pops(0).result(Result::Eax).run();
    GuestCall(0x0004E0D0)
        .args({vavodo_bits(kMarkSize), vavodo_bits(kMarkX), vavodo_bits(kMarkY), 0, vavodo_bits(1.0f), 1000, 1000,
               kMarkTexture})
        .pops(0)
        .result(Result::None)
        .run();
    ASSERT_EQ(rd32(GroundMarks::kCount), 1u);
    ASSERT_EQ(rd32(GroundMark::record(0) + GroundMark::kNodeCount), 1u);

    // The lists opened, the walk, the passes.
    const uint32_t v = view();
    GuestCall(0x00048400).args({0, v}).pops(0).result(Result::None).run();
    GuestCall(0x000485D0).ecx(node).args({0, v, list, 1}).pops(16).result(Result::Eax).run();
    EXPECT_EQ(rd8(rd32(queued)), 1) << "the node queued";
    ASSERT_EQ(rd32(WorldDrawBuckets::kUsedCount), 1u);
    ASSERT_EQ(rd32(ProjectionEntry::kCountWord), 1u);
    ASSERT_EQ(rd32(ProjectionEntry::entry(0) + ProjectionEntry::kCount), 1u);
    EXPECT_EQ(rd32(list + PooledLinkList::kUsed), link) << "the item is listed again";
    ImagePlanter().f32(kMarkScaleAt, kMarkScale);  // the frustum set-up reads the image's 1.0 there
    GuestCall(0x00048380).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(WorldDrawBuckets::kUsedCount), 1u) << "the bucket still filed after the pass";
    EXPECT_EQ(rdf(world::WorldGlobals::kTextureMatrix), kMarkScale) << "the pass's texture scale over divisor 1";
    ASSERT_NO_FATAL_FAILURE(execute());
    EXPECT_EQ(rd8(WorldDrawBuckets::kOpen), 0);

    const auto at = [&](float x, float y) { return pixel(screen.colour, uint32_t(x), uint32_t(y)); };
    // The quad in its texture's colour where neither the light nor the mark reaches.
    EXPECT_EQ(at(30, 12), kQuadColour);
    EXPECT_EQ(at(kRight - 2, kBottom - 2), kQuadColour);
    EXPECT_EQ(at(kMarkX + 6, kMarkY), kQuadColour) << "in the mark's box, its texture transparent";
    EXPECT_EQ(at(kLeft - 2, kTop), kClearColour);
    EXPECT_EQ(at(kRight + 1, kBottom + 4), kClearColour);
    // Brighter inside the item's sphere: the quad plus the item's colour.
    const uint32_t lit = at(kItemX, kItemY);
    const uint32_t want[3] = {0xFF, 0x60 + 0x80, 0x80 + 0x40};  // red clamped
    for (uint32_t c = 0; c < 3; c++)
        EXPECT_NEAR(int(lit >> (16 - 8 * c) & 0xFF), int(want[c]), 2) << "channel " << c << std::hex << " pixel " << lit;
    EXPECT_EQ(at(kItemX + 12, kItemY), kQuadColour) << "past the falloff disc";
    // The mark's texture over the quad around its point.
    EXPECT_EQ(at(kMarkX, kMarkY), kMarkColour);
    EXPECT_EQ(at(kMarkX - 3, kMarkY + 3), kMarkColour);
}

INSTANTIATE_TEST_SUITE_P(WalkModes, WorldPassEndToEnd, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Sync" : "Ring"; });

}  // namespace
}  // namespace vavodo_test
