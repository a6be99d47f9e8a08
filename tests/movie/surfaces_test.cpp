// Surfaces: views of one level, locked through a staging copy, or through
// the system copy for a palettized level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "movie/d3d8_formats.h"
#include "movie/d3d8_results.h"
#include "movie/d3d8_surfaces.h"
#include "movie/d3d8_texture_ref.h"
#include "movie/d3d8_textures.h"
#include "movie_fixture.h"

namespace VAVODO_TEST_FILE {

using vavodo_test::FakeD3dDevice;

// Exercises the surface calls against a recording device that keeps a log and the bytes of each
// texture. A surface comes from a texture level, from the image-surface call or straight from a
// shared texture reference. Tests lock it, write through the returned pointer and unlock it, then
// compare result codes, pitches, log lines and texture bytes. The log is cleared just before a
// step so that it holds that step's work alone. Every test ends by releasing what it holds and
// expecting live() to be 0, so a leaked reference fails it.
const d3d8_tex_vtbl* tex(d3d8_texture* t) { return static_cast<const d3d8_tex_vtbl*>(t->vtbl); }

// rfind with position 0 can match only at the start of a line, so the caller names the operation
// and leaves out the details that follow it.
int lines_starting(const std::vector<std::string>& log, const std::string& prefix) {
    return static_cast<int>(std::count_if(log.begin(), log.end(),
                                          [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

class MovieSurfaces : public MovieResources {
protected:
    // Hands back a surface that is the sole owner of its one-level texture; the caller must
    // release it. The checks are EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    d3d8_surface* level_surface(uint32_t width, uint32_t height, uint32_t format) {
        EXPECT_EQ(d3d8_CreateTextureImpl(width, height, 1, 1, format, &texture), D3D8_OK);
        d3d8_surface* s = nullptr;
        EXPECT_EQ(tex(texture)->GetSurfaceLevel(texture, 0, &s), D3D8_OK);
        texture->vtbl->Release(texture);  // the surface keeps the Direct3D 11 texture
        return s;
    }
    // After level_surface this pointer's reference is already given up, so a test may use it only
    // when it made the texture itself.
    d3d8_texture* texture = nullptr;
};

TEST_F(MovieSurfaces, LockedRectanglesMustLieInsideTheSurface) {
    d3d8_surface* s = level_surface(64, 32, 6);
    ASSERT_NE(s, nullptr);
    EXPECT_NE(s->rtv, nullptr);  // usage bit 0
    struct rect_case {
        d3d8_rect rect;
        uint32_t result;
    };
    // Right and bottom are exclusive: 64 and 32 are accepted on a 64 x 32 surface, while 68 and 33
    // are refused. An empty width and a negative left edge are refused too.
    const rect_case cases[] = {
        {{60, 0, 68, 4}, D3D8_E_INVALIDARG}, {{0, 0, 0, 4}, D3D8_E_INVALIDARG}, {{-1, 0, 4, 4}, D3D8_E_INVALIDARG},
        {{0, 30, 4, 33}, D3D8_E_INVALIDARG}, {{4, 4, 8, 6}, D3D8_OK},          {{0, 0, 64, 32}, D3D8_OK},
    };
    for (const auto& c : cases) {
        d3d8_locked_rect lr{};
        EXPECT_EQ(s->vtbl->LockRect(s, &lr, &c.rect, 0), c.result) << c.rect.left << "," << c.rect.right;
        if (c.result == D3D8_OK) {
            // The pitch follows the locked rectangle, not the surface: {4, 4, 8, 6} gives (8 - 4)
            // * 4 = 16.
            EXPECT_EQ(lr.Pitch, (c.rect.right - c.rect.left) * 4);
            EXPECT_EQ(s->vtbl->UnlockRect(s), D3D8_OK);
        }
    }
    d3d8_locked_rect lr{};
    ASSERT_EQ(s->vtbl->LockRect(s, &lr, nullptr, 0), D3D8_OK);
    EXPECT_EQ(lr.Pitch, 256);
    EXPECT_EQ(s->vtbl->LockRect(s, &lr, nullptr, 0), D3D8_E_FAIL);
    // The surface is still locked here, yet the answer is the bad-argument code, so the null check
    // comes before the lock check.
    EXPECT_EQ(s->vtbl->LockRect(s, nullptr, nullptr, 0), D3D8_E_INVALIDARG);
    // Succeeds once, which shows that the two refused locks left the first one in place.
    EXPECT_EQ(s->vtbl->UnlockRect(s), D3D8_OK);
    EXPECT_EQ(s->vtbl->UnlockRect(s), D3D8_E_FAIL);
    s->vtbl->Release(s);
    EXPECT_EQ(live(), 0);
}

TEST_F(MovieSurfaces, WritesReachTheTextureUnlessReadOnly) {
    d3d8_surface* s = level_surface(8, 8, 7);
    plat_d3d_texture* t = d3d8_texture_of(s->texture);
    const d3d8_rect rect = {2, 3, 4, 5};
    d3d8_locked_rect lr{};
    // 0x10 asks for a read-only lock, so the bytes written below must be dropped at the unlock.
    ASSERT_EQ(s->vtbl->LockRect(s, &lr, &rect, 0x10), D3D8_OK);
    // The rectangle is 2 pixels wide at 4 bytes each, so 8 bytes fill exactly its first row.
    std::memset(lr.pBits, 0x77, 8);
    // Cleared after the lock, so that the copies counted are the unlock's alone.
    movie.clear_log();
    ASSERT_EQ(s->vtbl->UnlockRect(s), D3D8_OK);
    EXPECT_EQ(lines_starting(movie.log(), "copy_subresource_region"), 0);
    // Pixel (2, 3) of an 8-pixel row starts at byte (3 * 8 + 2) * 4 = 104.
    EXPECT_EQ(movie.image(t, 0).bytes[(3 * 8 + 2) * 4], 0);

    ASSERT_EQ(s->vtbl->LockRect(s, &lr, &rect, 0), D3D8_OK);
    std::memset(lr.pBits, 0x77, 8);
    ASSERT_EQ(s->vtbl->UnlockRect(s), D3D8_OK);
    const auto& bytes = movie.image(t, 0).bytes;
    EXPECT_EQ(bytes[(3 * 8 + 2) * 4], 0x77);
    EXPECT_EQ(bytes[(3 * 8 + 3) * 4 + 3], 0x77);
    EXPECT_EQ(bytes[(3 * 8 + 4) * 4], 0);  // right of the rectangle
    s->vtbl->Release(s);
    EXPECT_EQ(live(), 0);
}

TEST_F(MovieSurfaces, PalettizedLevelsLockTheSystemCopy) {
    ASSERT_EQ(d3d8_CreateTextureImpl(16, 16, 2, 0, 11, &texture), D3D8_OK);
    // Set before the surface is made, because the surface is expected to report the texture's
    // palette number.
    d3d8_base_set_palette(texture, 1);
    d3d8_surface* s = nullptr;
    ASSERT_EQ(tex(texture)->GetSurfaceLevel(texture, 0, &s), D3D8_OK);
    EXPECT_EQ(s->palette, 1u);
    const d3d8_rect part = {0, 0, 8, 8}, whole = {0, 0, 16, 16};
    d3d8_locked_rect lr{};
    EXPECT_EQ(s->vtbl->LockRect(s, &lr, &part, 0), D3D8_E_NOTIMPL);
    // A null rectangle and one covering the whole level must behave alike. The cast gives both
    // list entries one type, without which the loop's list would not compile.
    for (const d3d8_rect* r : {static_cast<const d3d8_rect*>(nullptr), &whole}) {
        ASSERT_EQ(s->vtbl->LockRect(s, &lr, r, 0), D3D8_OK);
        EXPECT_EQ(lr.pBits, texture->system);
        EXPECT_EQ(lr.Pitch, 16);
        movie.clear_log();
        EXPECT_EQ(s->vtbl->UnlockRect(s), D3D8_OK);
        // The system copy holds one byte per texel and the device texture four: a row goes up as
        // 16 * 4 = 64 bytes and the level as 64 * 16 = 1024.
        EXPECT_EQ(movie.log(), (std::vector<std::string>{"update_subresource 0 pitch 64 1024"}));
    }
    // Read-only: nothing goes up again.
    ASSERT_EQ(s->vtbl->LockRect(s, &lr, nullptr, 0x10), D3D8_OK);
    movie.clear_log();
    EXPECT_EQ(s->vtbl->UnlockRect(s), D3D8_OK);
    EXPECT_TRUE(movie.log().empty());
    d3d8_surface* second = nullptr;
    ASSERT_EQ(tex(texture)->GetSurfaceLevel(texture, 1, &second), D3D8_OK);
    // Level 1 follows level 0's 16 * 16 = 256 index bytes, and its 8 texels make a pitch of 8.
    EXPECT_EQ(second->copy, texture->system + 256);
    EXPECT_EQ(second->copy_pitch, 8u);
    second->vtbl->Release(second);
    s->vtbl->Release(s);
    texture->vtbl->Release(texture);
    EXPECT_EQ(live(), 0);
}

TEST_F(MovieSurfaces, MultisampledSurfacesLockThroughAResolve) {
    const plat_d3d_texture_desc desc = {32, 16, 1, 1, PLAT_DXGI_FORMAT_B8G8R8A8_UNORM, 4, 0, PLAT_D3D_USAGE_DEFAULT,
                                        PLAT_D3D_BIND_RENDER_TARGET, 0, 0};
    plat_d3d_texture* t = nullptr;
    ASSERT_EQ(fake.create_texture(desc, nullptr, &t), 0u);
    d3d8_texture_ref* shared = d3d8_texture_ref_make(t);
    // The surface must take its own reference to the shared texture, since the test drops its one
    // on the next line and locks afterwards.
    d3d8_surface* s = d3d8_surface_create(shared, 0, 0, 32, 16, 6, 0, 1, 0x0204, nullptr, 0);
    d3d8_texture_ref_release(shared);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->samples, 4u);
    const d3d8_rect part = {0, 0, 4, 4};
    d3d8_locked_rect lr{};
    movie.clear_log();
    ASSERT_EQ(s->vtbl->LockRect(s, &lr, &part, 0), D3D8_OK);
    EXPECT_EQ(lr.Pitch, 32 * 4);  // always the whole surface
    // A multisampled texture cannot be mapped, so the lock first resolves it to single samples and
    // then copies the result for reading.
    EXPECT_EQ(lines_starting(movie.log(), "resolve_subresource 0 from 0"), 1);
    EXPECT_EQ(lines_starting(movie.log(), "copy_subresource_region 0 0,0 from 0"), 1);
    // Whatever the unlock prints is kept out of the test output and is not compared.
    testing::internal::CaptureStderr();
    EXPECT_EQ(s->vtbl->UnlockRect(s), D3D8_OK);
    testing::internal::GetCapturedStderr();
    s->vtbl->Release(s);
    EXPECT_EQ(live(), 0);
}

TEST_F(MovieSurfaces, ImageSurfacesAndTheirDescription) {
    d3d8_surface* s = nullptr;
    ASSERT_EQ(d3d8_CreateImageSurfaceImpl(10, 10, 12, &s), D3D8_OK);
    d3d8_surface_desc desc{};
    EXPECT_EQ(s->vtbl->GetDesc(s, nullptr), D3D8_E_INVALIDARG);
    ASSERT_EQ(s->vtbl->GetDesc(s, &desc), D3D8_OK);
    // Code 12 stores 4 x 4 blocks of 8 bytes, and a side of 10 rounds up to 3 blocks: 3 * 3 * 8 =
    // 72.
    EXPECT_EQ(desc.Size, 72u);
    EXPECT_EQ(desc.Format, 12u);
    EXPECT_EQ(desc.Type, 1u);
    EXPECT_EQ(desc.Usage, 1u);
    EXPECT_EQ(desc.MultiSampleType, 17u);
    EXPECT_EQ(desc.Width, 10u);
    EXPECT_EQ(s->vtbl->AddRef(s), 2u);
    EXPECT_EQ(s->vtbl->Release(s), 1u);
    EXPECT_EQ(s->vtbl->Release(s), 0u);
    EXPECT_EQ(live(), 0);

    EXPECT_EQ(d3d8_CreateImageSurfaceImpl(0, 10, 6, &s), D3D8_E_INVALIDARG);
    // From here texture creation fails, and the caller must get that result unchanged.
    fake.fail[FakeD3dDevice::TEXTURE] = PLAT_D3D_E_FAIL;
    testing::internal::CaptureStderr();
    EXPECT_EQ(d3d8_CreateImageSurfaceImpl(4, 2, 6, &s), PLAT_D3D_E_FAIL);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "D3D8: CreateImageSurface failed: 0x80004005 (fmt=0x6 4x2)\n");
    EXPECT_EQ(live(), 0);
}

TEST_F(MovieSurfaces, StagingFailuresLeaveTheSurfaceUnlocked) {
    d3d8_surface* s = level_surface(8, 8, 6);
    d3d8_locked_rect lr{};
    movie.fail_map = PLAT_D3D_E_FAIL;
    EXPECT_EQ(s->vtbl->LockRect(s, &lr, nullptr, 0), PLAT_D3D_E_FAIL);
    EXPECT_EQ(s->locked, 0u);
    movie.fail_map = 0;
    fake.fail[FakeD3dDevice::TEXTURE] = PLAT_D3D_E_FAIL;
    // Mapping works again, so this failure can only come from creating a texture: the lock makes a
    // new staging texture after the failed one.
    EXPECT_EQ(s->vtbl->LockRect(s, &lr, nullptr, 0), PLAT_D3D_E_FAIL);
    fake.fail[FakeD3dDevice::TEXTURE] = 0;
    // A surface released while locked gives its staging texture back.
    ASSERT_EQ(s->vtbl->LockRect(s, &lr, nullptr, 0), D3D8_OK);
    s->vtbl->Release(s);
    EXPECT_EQ(live(), 0);
}

}  // namespace
