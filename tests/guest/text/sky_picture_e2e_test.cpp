// End to end into pictures, through the library, the front end and the
// software renderer in both walk modes. The sky box faces taken through the
// real set-up (textures prepared, table kept, view and distance set) and
// drawn by the normal sky box pass, then a model image of two parts loaded
// in place with its part 0 drawn by the part draw: each face shows its
// texture's colour where its quad lies, the part its texture's at its
// place. The cloud layer set up by the real set-up and drawn by the cloud
// pass: its texture over the dome, transparent past the rim. The vertex
// programs are small ones of the image's kind planted where the cache
// finds them (positions through the four registers the code loads, colour
// and coordinates passed through); the views map to screen pixels.
#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "guest/d3d/frontend_walk.h"
#include "guest/d3d/surface_fixture.h"
#include "guest/render/fog.h"
#include "guest/render/render_state.h"
#include "guest/render/xb_texture.h"
#include "guest/text/model_image.h"
#include "guest/text/sky.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using text::Sky;

constexpr uint32_t kW = 64, kH = 48, kSide = 4;
constexpr uint32_t kClearColour = 0xFF203040;
constexpr uint32_t kTexels = 0x80;  // the texel data's offset in an "xb" image
constexpr uint32_t kFaceColours[6] = {0xFFC02020, 0xFF20C020, 0xFF2020C0, 0xFFC0C020, 0xFF20C0C0, 0xFFC020C0};
// Face f covers x from 2 + 10 f to 2 + 10 f + 8, y from 10 to 30.
constexpr float kFaceWidth = 8, kFaceHeight = 20, kFaceTop = 10;

constexpr uint32_t kFloat1 = 0x12, kFloat2 = 0x22, kFloat3 = 0x32, kColour = 0x40;
constexpr uint32_t kPosition = 0, kDiffuse = 3, kCoordinates = 9;
constexpr uint32_t kCloudColour = 0xFFE0E0E0, kModelColour = 0xFF80FF40;
constexpr uint32_t kModelShader = 30;  // the id the calling pass selects for the model
// The model's part 0: a 6 x 6 square placed at (40, 36) by the draw-list entry.
constexpr float kModelX = 40, kModelY = 36, kModelSide = 6;
constexpr uint32_t kAll = 15;

using Instruction = std::array<uint32_t, 4>;
Instruction move(uint32_t out, uint32_t in) {
    return {0, 1u << 21 | in << 9 | 0x1B, 2u << 26, kAll << 12 | 1u << 11 | out << 3};
}
Instruction dot4(uint32_t out, uint32_t mask, uint32_t in, uint32_t constant) {
    return {0, 7u << 21 | constant << 13 | in << 9 | 0x1B, 2u << 26 | 0x360000 | 3u << 11, mask << 12 | 1u << 11 | out << 3};
}

class SkyPicture : public CreatedDeviceWalk<D3DSurfaceTest, 0x7E5A0000u> {
protected:
    void TearDown() override {
        fakes_.clear();
        CreatedDeviceWalk::TearDown();
    }
    uint32_t block(uint32_t bytes) {
        const uint32_t b = contiguous(bytes);
        EXPECT_NE(b, 0u) << "no contiguous memory";
        blocks_.push_back(b);
        return b;
    }
    // A program over the vertex layout given as (register, type) pairs: the
    // position through c96 to c99, then `more`.
    uint32_t program(std::initializer_list<std::pair<uint32_t, uint32_t>> layout, std::initializer_list<Instruction> more) {
        std::vector<Instruction> code = {dot4(kPosition, 8, 0, 96), dot4(kPosition, 4, 0, 97), dot4(kPosition, 2, 0, 98),
                                         dot4(kPosition, 1, 0, 99)};
        code.insert(code.end(), more.begin(), more.end());
        const uint32_t declaration = heap(8 + 4 * uint32_t(layout.size())), function = heap(4 + 16 * uint32_t(code.size())),
                       handle = heap(4);
        uint32_t at = declaration;
        wr32(at, 0x20000000);
        for (const auto& [r, type] : layout) wr32(at += 4, 0x40000000u | type << 16 | r);
        wr32(at + 4, 0xFFFFFFFF);
        wr32(function, uint32_t(code.size()) << 16 | 0x2078);
        for (uint32_t i = 0; i < code.size(); i++)
            for (uint32_t k = 0; k < 4; k++)
                wr32(function + 4 + 16 * i + 4 * k, code[i][k] | (k == 3 && i + 1 == code.size()));
        EXPECT_EQ(GuestCall(0x00116900).args({declaration, function, handle, 0}).pops(16).result(Result::Eax).run().eax,
                  0u);
        return rd32(handle);
    }
    // An "xb" image of one colour in contiguous memory: its header made by
    // the library with the texels' offset in the file, which the set-up's
    // preparation relocates.
    uint32_t face_image(uint32_t colour) {
        const uint32_t image = block(kTexels + kSide * kSide * 4);
        wr8(image, 'x');
        wr8(image + 1, 'b');
        wr16(image + 2, 5);
        wr32(image + render::xb::kByteCount, kSide * kSide * 4);
        for (uint32_t k = 0; k < kSide * kSide; k++) wr32(image + kTexels + 4 * k, colour);
        GuestCall(0x00127827)
            .args({kSide, kSide, 1, 0, 6, 0, image + render::xb::kResource, kTexels, kSide * 4})
            .pops(36)
            .result(Result::Eax)
            .run();
        return image;
    }
    // A model image of two parts loaded in place (its data inside it, in
    // contiguous memory) and its part 0 drawn by the part draw, after the
    // calling pass's shader and texture.
    void draw_model() {
        using text::ModelImage;
        using text::ModelPart;
        const uint32_t image = block(0x1000), data_offset = 0x400;
        wr32(image + ModelImage::kPartCount, 2);
        wr32(image + ModelImage::kDataOffset, data_offset);
        for (uint32_t j = 0; j < 2; j++) {
            const uint32_t off = 0x200 + 0xF0 * j, part = image + off;
            wr32(image + ModelImage::part(j), off);
            wrf(part + 0, 1.0f);
            wrf(part + 16, 1.0f);
            wrf(part + 32, 1.0f);
            wr32(part + ModelPart::kIndexCount, 4);
            wr32(part + ModelPart::kVertexHeader, 0x00000001);
            wr32(part + ModelPart::kVertexHeader + 4, 0x100 * j);  // from the data's start
            wr32(part + ModelPart::kIndexHeader, 0x00010001);
            wr32(part + ModelPart::kIndexHeader + 4, 0x300);
            wr32(part + ModelPart::kFirstSize, 128);
            wr32(part + ModelPart::kSecondSize, 8);
        }
        const uint32_t data = image + data_offset;
        const float square[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
        for (uint32_t v = 0; v < 4; v++) {
            const uint32_t at = data + 32 * v;
            wrf(at, square[v][0] * kModelSide);
            wrf(at + 4, square[v][1] * kModelSide);
            wrf(at + 8, 0.0f);
            wr32(at + 12, 0xFFFFFFFF);
            wrf(at + 16, square[v][0]);
            wrf(at + 20, square[v][1]);
        }
        for (uint16_t i = 0; i < 4; i++) wr16(data + 0x300 + 2 * i, i);
        const uint32_t instance = heap(24);
        FakeFn protect(0x000F8A33, 12);
        EXPECT_EQ(GuestCall(0x0003D560).ecx(instance).args({image}).pops(4).result(Result::Al).run().eax & 0xFF, 1u);
        // The calling pass's part: its program and its texture.
        GuestCall(0x000E2000).args({kModelShader}).run();
        const uint32_t texture = face_image(kModelColour);
        GuestCall(0x000E2140).args({texture, texture}).result(Result::Al).run();
        GuestCall(0x00117AD0).args({0, texture + render::xb::kResource}).pops(8).result(Result::Eax).run();
        // The object: identity local matrix, no light list, no reflection.
        const uint32_t object = heap(0x300), vtable = heap(0x100), entry = heap(64), vp = heap(64);
        FakeFn no_lights(0x00160830, 0);
        no_lights.returns_eax(0);
        FakeVtable(vtable).slot(0x8C, no_lights);
        wr32(object, vtable);
        for (uint32_t k = 0; k < 16; k++) {
            wrf(object + 0x20 + 4 * k, k % 5 == 0 ? 1.0f : 0.0f);
            wrf(entry + 4 * k, k % 5 == 0 ? 1.0f : 0.0f);
            wrf(vp + 4 * k, k % 5 == 0 ? 1.0f : 0.0f);
        }
        wrf(entry + 48, kModelX);
        wrf(entry + 52, kModelY);
        GuestCall(0x0003E410)
            .ecx(instance)
            .args({0, 0, object, entry, vp, vavodo_bits(1.0f), vavodo_bits(1.0f), vavodo_bits(1.0f), vavodo_bits(1.0f), 0,
                   0, 0, 0, vavodo_bits(1.0f), 0})
            .pops(60)
            .run();
    }
    std::vector<std::unique_ptr<FakeFn>> fakes_;
};

TEST_P(SkyPicture, SixFacesAndAModelPart) {
    create_for_walk();
    const Target screen = bound_target(kW, kH);
    GuestCall(0x00118A90).args({0, 0, 0xF3, kClearColour, vavodo_bits(1.0f), 0}).pops(24).run();
    // The face quad's 20-byte vertices: position and coordinates.
    const uint32_t shader = program({{0, kFloat3}, {9, kFloat2}}, {move(kCoordinates, 9)});
    // The model's 32-byte vertices: position, colour, two coordinate pairs.
    const uint32_t model_shader = program({{0, kFloat3}, {3, kColour}, {9, kFloat2}, {10, kFloat2}},
                                          {move(kDiffuse, 3), move(kCoordinates, 9)});
    for (uint32_t id = 0; id < render::kVertexShaderCount; id++)
        wr32(render::kVsHandles + 4 * id, id == kModelShader ? model_shader : shader);
    wr32(render::kVsCurrent, 0xFFFF);
    for (uint32_t a = render::kPsHandles; a < render::kPsCurrent; a += 4) wr32(a, 0);
    wr8(render::FogState::kOn, 0);

    // The face quad: the unit square with its coordinates; each face scaled
    // to its size and moved to its place (no rotation).
    const float quad[4][5] = {{0, 0, 0, 0, 0}, {0, 1, 0, 0, 1}, {1, 0, 0, 1, 0}, {1, 1, 0, 1, 1}};
    for (uint32_t v = 0; v < 4; v++)
        for (uint32_t k = 0; k < 5; k++) ImagePlanter().f32(Sky::kFaceQuad + 20 * v + 4 * k, quad[v][k]);
    const uint32_t table = heap(24);
    for (uint32_t f = 0; f < 6; f++) {
        ImagePlanter()
            .f32(Sky::kFaceScales + 12 * f, kFaceWidth)
            .f32(Sky::kFaceScales + 12 * f + 4, kFaceHeight)
            .f32(Sky::kFaceScales + 12 * f + 8, 1.0f);
        wrf(Sky::kFaceOffsets + 12 * f, 2.0f + 10.0f * f);
        wrf(Sky::kFaceOffsets + 12 * f + 4, kFaceTop);
        wrf(Sky::kFaceOffsets + 12 * f + 8, 0.0f);
        for (uint32_t k = 0; k < 3; k++) wrf(Sky::kFaceAngles + 12 * f + 4 * k, 0.0f);
        wr32(table + 4 * f, face_image(kFaceColours[f]));
    }
    // The view: camera at the origin, the projection and view-projection the identity.
    const uint32_t view = heap(0x800);
    for (uint32_t m : {0x570u, 0x5B0u, 0x6B0u})
        for (uint32_t k = 0; k < 16; k++) wrf(view + m + 4 * k, k % 5 == 0 ? 1.0f : 0.0f);

    // The write-combining protection is the kernel's business, not this picture's.
    FakeFn protect(0x000F8A33, 12);
    GuestCall(0x0003CFD0).args({table}).run();
    EXPECT_EQ(protect.calls.size(), 6u);
    GuestCall(0x0003D000).args({view, vavodo_bits(100.0f)}).run();
    GuestCall(0x0003D020).args({0}).run();
    draw_model();
    ASSERT_NO_FATAL_FAILURE(execute());

    const auto at = [&](uint32_t x, uint32_t y) { return pixel(screen.colour, x, y); };
    for (uint32_t f = 0; f < 6; f++) {
        SCOPED_TRACE(f);
        EXPECT_EQ(at(6 + 10 * f, 20), kFaceColours[f]);
        EXPECT_EQ(at(3 + 10 * f, 11), kFaceColours[f]);
        EXPECT_EQ(at(11 + 10 * f, 20), kClearColour) << "between the faces";
    }
    EXPECT_EQ(at(43, 39), kModelColour) << "the model's part at its place";
    EXPECT_EQ(at(41, 37), kModelColour);
    EXPECT_EQ(at(48, 39), kClearColour) << "beside the part";
    EXPECT_EQ(at(30, 4), kClearColour);
    EXPECT_EQ(at(30, 40), kClearColour);
}

TEST_P(SkyPicture, CloudLayerOverTheDome) {
    create_for_walk();
    const Target screen = bound_target(kW, kH);
    GuestCall(0x00118A90).args({0, 0, 0xF3, kClearColour, vavodo_bits(1.0f), 0}).pops(24).run();
    // The grid's 28-byte vertices: position, colour, coordinates, one more float.
    const uint32_t shader = program({{0, kFloat3}, {3, kColour}, {9, kFloat2}, {10, kFloat1}},
                                    {move(kDiffuse, 3), move(kCoordinates, 9)});
    for (uint32_t id = 0; id < render::kVertexShaderCount; id++) wr32(render::kVsHandles + 4 * id, shader);
    wr32(render::kVsCurrent, 0xFFFF);
    for (uint32_t a = render::kPsHandles; a < render::kPsCurrent; a += 4) wr32(a, 0);
    // A = 1, B = 0 as the image holds them: the dome's rim at distance S.
    ImagePlanter::natural().roles();
    ImagePlanter().f32(text::SkyConstants::kC, 16.0f).f32(text::SkyConstants::kD, 16.0f);
    ImagePlanter().f32(text::SkyConstants::kE, 0.0f).f32(text::SkyConstants::kF, 0.0f).f32(text::SkyConstants::kG, 0.0f);

    // The grid's buffers in contiguous memory (the pool's routines faked), the lock giving the data's address.
    std::vector<std::unique_ptr<FakeFn>> fakes;
    for (uint32_t at : {0x000DFEC0u, 0x000DFF20u}) {
        fakes.push_back(std::make_unique<FakeFn>(at, 0));
        fakes.back()->args(3).body([this, at](const FakeCall& c) {
            const uint32_t header = heap(20), data = block(c.arg(0));
            wr32(header, at == 0x000DFEC0u ? 0x00000001u : 0x00010001u);
            wr32(header + 4, at == 0x000DFEC0u ? data & 0x0FFFFFFF : data);
            wr32(c.arg(1), header);
        });
    }
    fakes.push_back(std::make_unique<FakeFn>(0x001191B0, 8));
    fakes.back()->body([](const FakeCall& c) { g_eax = rd32(c.arg(0) + 4) | 0x80000000u; });
    FakeFn protect(0x000F8A33, 12);

    const uint32_t set = heap(4 + 32);
    wr32(set, 1);
    const uint32_t layer = text::CloudLayerSet::layer(set, 0);
    wrf(layer + text::CloudLayer::kUScale, 1.0f);
    wrf(layer + text::CloudLayer::kVScale, 1.0f);
    wr32(layer + text::CloudLayer::kImage, face_image(kCloudColour));
    GuestCall(0x0003C400).args({set, vavodo_bits(10.0f)}).run();
    // The camera over the screen's middle; sky distance 1 (scale 1).
    const uint32_t view = heap(0x800);
    for (uint32_t m : {0x570u, 0x6B0u})
        for (uint32_t k = 0; k < 16; k++) wrf(view + m + 4 * k, k % 5 == 0 ? 1.0f : 0.0f);
    wrf(view + 0x6B0 + 48, 32.0f);
    wrf(view + 0x6B0 + 52, 24.0f);
    wrf(view + 4, 1.0f);
    FakeFn camera(0x0004EB10, 0), view_projection(0x0004EB20, 0);
    camera.body([](const FakeCall& c) { g_eax = c.ecx + 0x6B0; });
    view_projection.body([](const FakeCall& c) { g_eax = c.ecx + 0x570; });
    GuestCall(0x0003CDA0).args({view}).run();
    ASSERT_NO_FATAL_FAILURE(execute());

    const auto at = [&](uint32_t x, uint32_t y) { return pixel(screen.colour, x, y); };
    EXPECT_EQ(at(32, 24), kCloudColour) << "the dome's top";
    EXPECT_EQ(at(36, 27), kCloudColour);
    EXPECT_EQ(at(23, 15), kClearColour) << "beyond the rim: transparent, alpha-tested away";
    EXPECT_EQ(at(5, 5), kClearColour) << "outside the grid";
}

INSTANTIATE_TEST_SUITE_P(WalkModes, SkyPicture, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Sync" : "Ring"; });

}  // namespace
}  // namespace vavodo_test
