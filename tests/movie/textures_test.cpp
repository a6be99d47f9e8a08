// Plain, cube and volume textures: level chains, the system copy's layout,
// locks, uploads through the format layer, palettes, depth codes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "movie/d3d8_formats.h"
#include "movie/d3d8_palettes.h"
#include "movie/d3d8_results.h"
#include "movie/d3d8_texture_ref.h"
#include "movie/d3d8_textures.h"
#include "movie_fixture.h"

namespace VAVODO_TEST_FILE {

using vavodo_test::FakeD3dDevice;

// Creates plain, cube and volume textures on the recording device and follows texel data from the
// system copy to the uploaded image. A lock returns a pointer into the system copy, where the
// levels lie one after another; the unlock converts the level and sends it up, and a palette
// refresh does so without a lock. Tests compare pointers and pitches with worked offsets, then the
// device's descriptions, log and image bytes. Surfaces and volume levels hold their texture alive,
// so some tests release the parent first. The casts to each kind's method table are unchecked and
// must match the call that made the texture.
const d3d8_tex_vtbl* tex(d3d8_texture* t) { return static_cast<const d3d8_tex_vtbl*>(t->vtbl); }
const d3d8_cube_vtbl* cube(d3d8_texture* t) { return static_cast<const d3d8_cube_vtbl*>(t->vtbl); }
const d3d8_voltex_vtbl* voltex(d3d8_texture* t) { return static_cast<const d3d8_voltex_vtbl*>(t->vtbl); }

using MovieTextures = MovieResources;

// A requested count of 0 asks for the chain down to 1 x 1; any other count is taken as it is. The
// result is compared both with what the texture reports and with what the device was asked for.
TEST_F(MovieTextures, LevelChains) {
    struct chain_case {
        uint32_t width, height, levels, made;
    };
    // The longer side sets the chain: 256 halves down to 1 in 9 levels. From 4096 that would be
    // 13, but the chain stops at 12.
    const chain_case cases[] = {{256, 64, 0, 9}, {4096, 4096, 0, 12}, {1, 1, 0, 1}, {16, 16, 3, 3}};
    for (const auto& c : cases) {
        d3d8_texture* t = nullptr;
        ASSERT_EQ(d3d8_CreateTextureImpl(c.width, c.height, c.levels, 0, 6, &t), D3D8_OK) << c.width;
        EXPECT_EQ(t->vtbl->GetLevelCount(t), c.made);
        EXPECT_EQ(FakeD3dDevice::texture_of(d3d8_texture_of(t->texture)).desc.levels, c.made);
        t->vtbl->Release(t);
    }
    EXPECT_EQ(live(), 0);
}

TEST_F(MovieTextures, ALevelCountIsPassedAsGivenAndARefusalLogged) {
    d3d8_texture* t = nullptr;
    testing::internal::CaptureStderr();
    // A 16 x 16 texture has at most 5 levels. The 20 must still reach the device, whose refusal is
    // returned and logged; the device log below proves that the count was not reduced on the way.
    EXPECT_EQ(d3d8_CreateTextureImpl(16, 16, 20, 0, 6, &t), PLAT_D3D_E_INVALIDARG);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "D3D8: CreateTexture2D failed: 0x80070057 (fmt=6 16x16)\n");
    EXPECT_EQ(t, nullptr);
    ASSERT_FALSE(fake.log().empty());
    EXPECT_NE(fake.log().back().find("levels 20"), std::string::npos);
    EXPECT_EQ(live(), 0);
}

// Checks where each level starts in the system copy and that a texture allows one locked level at
// a time.
TEST_F(MovieTextures, SystemCopyLayout) {
    d3d8_texture* t = nullptr;
    ASSERT_EQ(d3d8_CreateTextureImpl(16, 16, 5, 0, 6, &t), D3D8_OK);
    d3d8_locked_rect lr{};
    ASSERT_EQ(tex(t)->LockRect(t, 2, &lr, nullptr, 0), D3D8_OK);
    EXPECT_EQ(lr.Pitch, 16);
    // Levels 0 and 1 take 16 * 16 * 4 = 1024 and 8 * 8 * 4 = 256 bytes, so level 2 starts at 1280.
    EXPECT_EQ(lr.pBits, t->system + 1280);
    // Level 1 itself is free, but level 2 is locked and one lock holds the whole texture.
    EXPECT_EQ(tex(t)->LockRect(t, 1, &lr, nullptr, 0), D3D8_E_FAIL);
    // Unlocking a level that is not the locked one fails and must leave the lock alone, as the
    // successful unlock of level 2 then shows.
    EXPECT_EQ(tex(t)->UnlockRect(t, 5), D3D8_E_FAIL);
    EXPECT_EQ(tex(t)->UnlockRect(t, 2), D3D8_OK);
    EXPECT_EQ(tex(t)->UnlockRect(t, 2), D3D8_E_FAIL);
    ASSERT_EQ(tex(t)->LockRect(t, 4, &lr, nullptr, 0), D3D8_OK);
    EXPECT_EQ(lr.pBits, t->system + 1360);  // 1024 + 256 + 64 + 16, then 4 bytes: 1364 in all
    tex(t)->UnlockRect(t, 4);
    // Past the chain, a lock reports a bad argument, whereas the unlock above reported a plain
    // failure.
    EXPECT_EQ(tex(t)->LockRect(t, 5, &lr, nullptr, 0), D3D8_E_INVALIDARG);
    t->vtbl->Release(t);

    // Blocks: a 4 x 4 code-12 level is one row of one 8-byte block, and so
    // are its 2 x 2 and 1 x 1 levels.
    ASSERT_EQ(d3d8_CreateTextureImpl(4, 4, 0, 0, 12, &t), D3D8_OK);
    EXPECT_EQ(t->levels, 3u);
    EXPECT_EQ(t->row_size, 8u);
    for (uint32_t level = 0; level < 3; ++level) {
        ASSERT_EQ(tex(t)->LockRect(t, level, &lr, nullptr, 0), D3D8_OK);
        EXPECT_EQ(lr.Pitch, 8);
        // Every level rounds up to one whole block, so the offsets are 0, 8 and 16 and do not
        // shrink with the level.
        EXPECT_EQ(lr.pBits, t->system + 8 * level);
        tex(t)->UnlockRect(t, level);
    }
    t->vtbl->Release(t);
    EXPECT_EQ(live(), 0);
}

TEST_F(MovieTextures, CubeFaces) {
    d3d8_texture* c = nullptr;
    ASSERT_EQ(d3d8_CreateCubeTextureImpl(8, 4, 0, 6, &c), D3D8_OK);
    const auto& desc = FakeD3dDevice::texture_of(d3d8_texture_of(c->texture)).desc;
    EXPECT_EQ(desc.array_size, 6u);
    EXPECT_EQ(desc.misc, PLAT_D3D_MISC_TEXTURECUBE);
    EXPECT_EQ(movie.view(c->srv).kind, uint32_t{PLAT_D3D_SRV_TEXTURECUBE});
    EXPECT_EQ(c->vtbl->GetType(c), 5u);
    // Each face keeps its full chain together: 256 + 64 + 16 + 4 = 340 bytes, so face 1 starts at
    // 340.
    EXPECT_EQ(cube_level_ptr(c, 1, 0), c->system + 340);
    // All six faces take 6 * 340 = 2040 bytes, and the last face's 1 x 1 level is the final 4 of
    // them.
    EXPECT_EQ(cube_level_ptr(c, 5, 3), c->system + 2040 - 4);
    d3d8_locked_rect lr{};
    // Faces run from 0 to 5. As with levels, a lock out of range is a bad argument and an unlock
    // out of range a failure.
    EXPECT_EQ(cube(c)->LockRect(c, 6, 0, &lr, nullptr, 0), D3D8_E_INVALIDARG);
    EXPECT_EQ(cube(c)->UnlockRect(c, 6, 0), D3D8_E_FAIL);
    ASSERT_EQ(cube(c)->LockRect(c, 2, 1, &lr, nullptr, 0), D3D8_OK);
    EXPECT_EQ(lr.pBits, cube_level_ptr(c, 2, 1));
    EXPECT_EQ(lr.Pitch, 16);
    movie.clear_log();
    EXPECT_EQ(cube(c)->UnlockRect(c, 2, 1), D3D8_OK);
    EXPECT_EQ(movie.log(), (std::vector<std::string>{"update_subresource 9 pitch 16 64"}));  // 1 + 2 x 4
    d3d8_surface_desc sd{};
    ASSERT_EQ(cube(c)->GetLevelDesc(c, 1, &sd), D3D8_OK);
    EXPECT_EQ(sd.Size, 64u);
    EXPECT_EQ(sd.Width, 4u);
    EXPECT_EQ(sd.Type, 5u);
    d3d8_surface* s = nullptr;
    ASSERT_EQ(cube(c)->GetCubeMapSurface(c, 3, 2, &s), D3D8_OK);
    // Subresources count the levels of one face before going on to the next: level 2 of face 3
    // with 4 levels is 2 + 3 * 4 = 14.
    EXPECT_EQ(s->subresource, 2u + 3 * 4);
    // The refused call must leave s as it was, since the surface from the call before is released
    // through it below.
    EXPECT_EQ(cube(c)->GetCubeMapSurface(c, 6, 0, &s), D3D8_E_INVALIDARG);
    c->vtbl->Release(c);
    EXPECT_GT(live(), 0);  // the surface still holds the texture
    s->vtbl->Release(s);
    EXPECT_EQ(live(), 0);
}

TEST_F(MovieTextures, VolumeLevels) {
    d3d8_texture* v = nullptr;
    ASSERT_EQ(d3d8_CreateVolumeTextureImpl(8, 8, 4, 0, 0, 6, &v), D3D8_OK);
    // The sides of 8 give 8, 4, 2, 1; the depth of 4 reaches 1 a level earlier and stays there.
    EXPECT_EQ(v->levels, 4u);
    EXPECT_TRUE(movie.is_volume(d3d8_texture_of(v->texture)));
    EXPECT_EQ(movie.volume_desc(d3d8_texture_of(v->texture)).bind, PLAT_D3D_BIND_SHADER_RESOURCE);
    d3d8_locked_box box{};
    ASSERT_EQ(voltex(v)->LockBox(v, 0, &box, nullptr, 0), D3D8_OK);
    EXPECT_EQ(box.RowPitch, 32);
    // One slice is 8 rows of 32 bytes, 256 in all.
    EXPECT_EQ(box.SlicePitch, 256);
    EXPECT_EQ(voltex(v)->LockBox(v, 1, &box, nullptr, 0), D3D8_E_FAIL);
    EXPECT_EQ(voltex(v)->UnlockBox(v, 0), D3D8_OK);
    d3d8_volume* level = nullptr;
    ASSERT_EQ(voltex(v)->GetVolumeLevel(v, 1, &level), D3D8_OK);
    ASSERT_EQ(level->vtbl->LockBox(level, &box, nullptr, 0), D3D8_OK);
    // Level 0 takes 4 slices of 256 bytes, so level 1 starts at 1024.
    EXPECT_EQ(box.pBits, v->system + 1024);
    EXPECT_EQ(level->vtbl->UnlockBox(level), D3D8_OK);
    d3d8_volume_desc vd{};
    ASSERT_EQ(level->vtbl->GetDesc(level, &vd), D3D8_OK);
    EXPECT_EQ(vd.Width, 4u);
    EXPECT_EQ(vd.Depth, 2u);
    EXPECT_EQ(vd.Size, 4u * 4 * 4 * 2);
    EXPECT_EQ(level->vtbl->GetContainer(level, nullptr, nullptr), D3D8_E_NOINTERFACE);
    level->level = 4;  // past the chain
    // The level number is checked at the time of the call, so changing the field is enough to be
    // refused.
    EXPECT_EQ(level->vtbl->GetDesc(level, &vd), D3D8_E_INVALIDARG);
    v->vtbl->Release(v);
    EXPECT_GT(live(), 0);  // the level keeps its volume
    level->vtbl->Release(level);
    EXPECT_EQ(live(), 0);
}

// The system copy stores texels with the bits of x and y interleaved, x lowest; the upload must
// put them into plain rows.
TEST_F(MovieTextures, SwizzledLevelsArriveLinear) {
    d3d8_texture* t = nullptr;
    ASSERT_EQ(d3d8_CreateTextureImpl(4, 4, 1, 0, 6, &t), D3D8_OK);
    d3d8_locked_rect lr{};
    ASSERT_EQ(tex(t)->LockRect(t, 0, &lr, nullptr, 0), D3D8_OK);
    auto* texels = static_cast<uint32_t*>(lr.pBits);
    // Each texel carries its stored position in its low byte, which is the first byte of the pixel
    // in the image.
    for (uint32_t i = 0; i < 16; ++i) texels[i] = 0xFF000000u | i;  // the stored (interleaved) order
    tex(t)->UnlockRect(t, 0);
    const auto& image = movie.image(d3d8_texture_of(t->texture), 0);
    auto at = [&](uint32_t x, uint32_t y) { return image.bytes[(y * 4 + x) * 4]; };
    EXPECT_EQ(at(1, 0), 1);
    EXPECT_EQ(at(0, 1), 2);
    // x = 2 has only its bit 1 set, which lands in bit 2 of the stored position: 4. For (3, 3) all
    // four bits are set: 15.
    EXPECT_EQ(at(2, 0), 4);
    EXPECT_EQ(at(3, 3), 15);
    t->vtbl->Release(t);
}

TEST_F(MovieTextures, SwizzledLevelWithoutPowerOfTwoSidesGoesUpAsStored) {
    // Under the address sanitizer: no walk may read past the 48 x 16 level.
    d3d8_texture* t = nullptr;
    ASSERT_EQ(d3d8_CreateTextureImpl(48, 16, 1, 0, 6, &t), D3D8_OK);
    d3d8_locked_rect lr{};
    ASSERT_EQ(tex(t)->LockRect(t, 0, &lr, nullptr, 0), D3D8_OK);
    for (uint32_t i = 0; i < 48 * 16 * 4; ++i) static_cast<uint8_t*>(lr.pBits)[i] = static_cast<uint8_t>(i);
    // The capture spans two uploads of the same level, so the exact comparison below also proves
    // that the notice is printed once and not per upload.
    testing::internal::CaptureStderr();
    tex(t)->UnlockRect(t, 0);
    tex(t)->LockRect(t, 0, &lr, nullptr, 0);
    tex(t)->UnlockRect(t, 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "D3D8: swizzled level 48x16x1 (fmt=6) is not a power of two; uploaded as stored\n");
    const auto& image = movie.image(d3d8_texture_of(t->texture), 0);
    // With no reordering possible, the image must equal the system copy byte for byte.
    EXPECT_EQ(0, std::memcmp(image.bytes.data(), t->system, 48 * 16 * 4));
    t->vtbl->Release(t);
}

TEST_F(MovieTextures, PaletteRefreshUploadsTheNewColours) {
    d3d8_texture* t = nullptr;
    ASSERT_EQ(d3d8_CreateTextureImpl(2, 2, 1, 0, 11, &t), D3D8_OK);
    d3d8_base_set_palette(t, 2);
    d3d8_base_set_palette(t, 7);  // ignored
    EXPECT_EQ(t->palette, 2u);
    // Written straight into the system copy without a lock, so no unlock sends it up and the
    // refresh has to.
    t->system[3] = 5;  // swizzled (1, 1) of a 2 x 2 level
    std::vector<uint32_t> entries(256, 0xFF000000u);
    entries[5] = 0xFF102030u;
    d3d8_SetPalette(2, entries.data());
    d3d8_refresh_palette(t);
    const auto& image = movie.image(d3d8_texture_of(t->texture), 0);
    ASSERT_EQ(image.bytes.size(), 16u);
    // Texel (1, 1) is the last of four, at bytes 12 to 15. The colour 0xFF102030 is laid out
    // lowest byte first: 30, 20, 10, FF.
    EXPECT_EQ(image.bytes[12], 0x30);
    EXPECT_EQ(image.bytes[13], 0x20);
    EXPECT_EQ(image.bytes[14], 0x10);
    EXPECT_EQ(image.bytes[15], 0xFF);
    d3d8_SetPalette(2, nullptr);
    t->vtbl->Release(t);
}

// One texture has to serve both as a depth target and as a shader input. Direct3D 11 allows that
// when the storage is typeless and each view names its own concrete format.
TEST_F(MovieTextures, DepthCodesUseTheirTypelessTwin) {
    // storage is the texture's own format, readable the shader view's and depth the depth view's.
    // view says whether a level's surface gets a depth view; code 86 gets none, so its depth entry
    // is never compared.
    struct depth_case {
        uint32_t code, storage, readable, depth;
        bool view;
    };
    const depth_case cases[] = {
        {42, PLAT_DXGI_FORMAT_R24G8_TYPELESS, PLAT_DXGI_FORMAT_R24_UNORM_X8_TYPELESS,
         PLAT_DXGI_FORMAT_D24_UNORM_S8_UINT, true},
        {44, PLAT_DXGI_FORMAT_R16_TYPELESS, PLAT_DXGI_FORMAT_R16_UNORM, PLAT_DXGI_FORMAT_D16_UNORM, true},
        {86, PLAT_DXGI_FORMAT_R32_TYPELESS, PLAT_DXGI_FORMAT_R32_FLOAT, PLAT_DXGI_FORMAT_D32_FLOAT, false},
    };
    for (const auto& c : cases) {
        d3d8_texture* t = nullptr;
        ASSERT_EQ(d3d8_CreateTextureImpl(16, 16, 1, 2, c.code, &t), D3D8_OK) << c.code;
        const auto& desc = FakeD3dDevice::texture_of(d3d8_texture_of(t->texture)).desc;
        EXPECT_EQ(desc.format, c.storage);
        // Usage 2 adds the depth binding beside the shader one.
        EXPECT_EQ(desc.bind, PLAT_D3D_BIND_SHADER_RESOURCE | PLAT_D3D_BIND_DEPTH_STENCIL);
        ASSERT_NE(t->srv, nullptr);
        EXPECT_EQ(movie.view(t->srv).format, c.readable);
        d3d8_surface* s = nullptr;
        ASSERT_EQ(tex(t)->GetSurfaceLevel(t, 0, &s), D3D8_OK);
        // A depth level must not get a colour target view, whatever its code.
        EXPECT_EQ(s->rtv, nullptr);
        ASSERT_EQ(s->dsv != nullptr, c.view) << c.code;
        if (s->dsv) {
            EXPECT_EQ(movie.view(s->dsv).format, c.depth);
        }
        s->vtbl->Release(s);
        t->vtbl->Release(t);
    }
    EXPECT_EQ(live(), 0);
}

TEST_F(MovieTextures, FailuresFreeWhatWasMade) {
    d3d8_texture* t = nullptr;
    // Each of these four calls has one bad argument: a width of 0, an edge of 0, a depth of 0, and
    // no place for the result.
    EXPECT_EQ(d3d8_CreateTextureImpl(0, 4, 1, 0, 6, &t), D3D8_E_INVALIDARG);
    EXPECT_EQ(d3d8_CreateCubeTextureImpl(0, 1, 0, 6, &t), D3D8_E_INVALIDARG);
    EXPECT_EQ(d3d8_CreateVolumeTextureImpl(4, 4, 0, 1, 0, 6, &t), D3D8_E_INVALIDARG);
    EXPECT_EQ(d3d8_CreateTextureImpl(4, 4, 1, 0, 6, nullptr), D3D8_E_INVALIDARG);
    // The texture already exists when its shader view fails, so the create call has to release it;
    // live() is checked while the failure is still set.
    movie.fail_srv = 0x80070057u;
    EXPECT_EQ(d3d8_CreateTextureImpl(4, 4, 1, 0, 6, &t), 0x80070057u);
    EXPECT_EQ(d3d8_CreateCubeTextureImpl(4, 1, 0, 6, &t), 0x80070057u);
    EXPECT_EQ(live(), 0);
    // Cleared so that the next failure can only come from creating the volume.
    movie.fail_srv = 0;
    movie.fail_volume = PLAT_D3D_E_FAIL;
    testing::internal::CaptureStderr();
    EXPECT_EQ(d3d8_CreateVolumeTextureImpl(4, 4, 2, 1, 0, 6, &t), PLAT_D3D_E_FAIL);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "D3D8: CreateVolumeTexture3D failed: 0x80004005 (fmt=6 4x4x2)\n");
    EXPECT_EQ(live(), 0);
}

}  // namespace
