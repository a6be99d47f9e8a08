// A prompt texture on its way through the texture cache: the game's 64 x 64
// button picture of action 0 in guest memory, decoded by the cache, whose
// observer runs the keyboard and pad prompt steps as the HUD's observer does.
// A rebinding and the prompts tick make the cache decode it again, with no
// guest write, and its texels then hold the newly bound key's cap.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "gpu/texture_cache.h"
#include "gpu/ultra_link.h"
#include "gpu/written_ranges.h"
#include "hint_texts_fixture.h"
#include "input/bindings.h"
#include "mods/hud/key_caps.h"
#include "mods/hud/pad_pictures.h"
#include "mods/hud/prompt_family.h"
#include "mods/hud/prompts.h"
#include "reviewed_pictures.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kSigA = 0xCF4AB4D7;       // the button picture of action 0
constexpr uint32_t kTexture = 0x80100000u;   // in the contiguous window, where the game keeps textures
constexpr uint32_t kArgbSwizzled = 0x06;     // A8R8G8B8, swizzled
constexpr uint32_t kSide = 64;
constexpr int kSideInt = int(kSide);
constexpr uint32_t kGameColour = 0xC0306090u;
constexpr uint32_t kFnvPrime = 0x01000193u;

// The observer the HUD installs, in one line: every decoded texture of at
// least 8 x 8 passes the prompt step of the current family.
void prompt_observer(uint32_t key, uint32_t* texels, uint32_t width, uint32_t height) {
    if (width < 8 || height < 8) return;
    const int kind = prompts_kind_now();
    if (kind == kPromptKeyboard)
        prompts_kb_pic(texels, int32_t(width), int32_t(height), key);
    else
        prompts_pad_pic(texels, int32_t(width), int32_t(height), key, kind);
}

// The texel value that, last of all, brings the cache's key (FNV-1a over the
// texels, XOR the size) from `before` (the hash of the others) to `key`.
uint32_t last_texel_for(uint32_t before, uint32_t key, uint32_t width, uint32_t height) {
    uint32_t inverse = kFnvPrime;  // Newton's steps: odd numbers are invertible modulo 2^32
    for (int i = 0; i < 5; i++) inverse *= 2u - kFnvPrime * inverse;
    return ((key ^ (width << 16 | height)) * inverse) ^ before;
}

class PromptTextureEndToEnd : public HintTextsTest {
protected:
    void SetUp() override {
        HintTextsTest::SetUp();
        set_switch("MK_KB_NOTEXT", "1");  // the pictures alone: no hint scan meanwhile
        xbox_BindResetAll();
        texc_reset_for_tests();
        gpu_written_reset_for_tests();
        ultra_link_reset_for_tests();
        xbox_tex_observer = prompt_observer;
    }
    void TearDown() override {
        texc_reset_for_tests();
        texc_key_reset_for_tests();
        ultra_link_reset_for_tests();
        xbox_BindResetAll();
        HintTextsTest::TearDown();
    }

    // The game's picture: one colour, and the last texel (the swizzled
    // corner, last in memory too) chosen so that the picture's key is
    // action 0's button signature.
    static void plant_button_texture() {
        for (uint32_t i = 0; i < kSide * kSide; i++) wr32(kTexture + 4 * i, kGameColour);
        std::vector<uint32_t> texels(kSide * kSide);
        texc_decode(record(), texels.data());
        uint32_t h = 0x811C9DC5u;
        for (size_t i = 0; i + 1 < texels.size(); i++) h = (h ^ texels[i]) * kFnvPrime;
        wr32(kTexture + 4 * (kSide * kSide - 1), last_texel_for(h, kSigA, kSide, kSide));
    }
    static tex_record record() { return tex_record{kTexture, kSide, kSide, 0, kArgbSwizzled, 0, 0, 1}; }

    static HudPicture cached() {
        const uint32_t* texels = texc_get(record());
        HudPicture p(kSideInt, kSideInt);
        if (texels) std::memcpy(p.data(), texels, sizeof(uint32_t) * kSide * kSide);
        return p;
    }
    static HudPicture keycap(uint32_t code) {
        HudPicture p(kSideInt, kSideInt);
        pr_keycap(p.data(), kSideInt, kSideInt, code);
        return p;
    }
};

TEST_F(PromptTextureEndToEnd, ARebindingAndTheTickRedrawTheCachedButtonPictureWithoutAGuestWrite) {
    plant_button_texture();
    {
        std::vector<uint32_t> game(kSide * kSide);
        texc_decode(record(), game.data());
        ASSERT_EQ(texc_key(game.data(), kSide, kSide), kSigA) << "the planted picture is action 0's button";
    }
    set_prompts_item(4);  // keyboard and mouse
    prompts_tick();
    ASSERT_EQ(prompts_kind_now(), kPromptKeyboard);

    // The first decode: the key action 0 has by default.
    const uint32_t first_key = xbox_BindKey(0, 0);
    ASSERT_NE(first_key, 0u);
    ASSERT_NE(first_key, uint32_t('J'));
    EXPECT_EQ(cached().px, keycap(first_key).px);
    const uint32_t first = s_texc_last_ver;

    // Rebound: the cache keeps its texels until the tick raises the revision.
    xbox_BindClearKeys(0);
    xbox_BindAssignKey(0, 'J');
    ASSERT_EQ(xbox_BindKey(0, 0), uint32_t('J'));
    EXPECT_EQ(cached().px, keycap(first_key).px);
    EXPECT_EQ(s_texc_last_ver, first) << "nothing decoded before the tick";

    const uint32_t rev = xbox_tex_rev;
    prompts_tick();
    EXPECT_EQ(xbox_tex_rev, rev + 1);
    const HudPicture now = cached();
    EXPECT_GT(s_texc_last_ver, first) << "decoded again with the new revision";
    EXPECT_TRUE(is_reviewed_hud_picture("keycap_j_64", now));
    EXPECT_EQ(now.px, keycap('J').px);

    // The next look is a hit: the same texels, no decode.
    const uint32_t second = s_texc_last_ver;
    EXPECT_EQ(cached().px, now.px);
    EXPECT_EQ(s_texc_last_ver, second);
}

// The same texture in a pad family: the Xbox family with the default button
// leaves the game's picture; rebound to Y it shows the Y button.
TEST_F(PromptTextureEndToEnd, PadFamiliesRedrawTheCachedPictureOnlyWhenRebound) {
    plant_button_texture();
    set_prompts_item(1);  // Xbox
    prompts_tick();
    ASSERT_EQ(prompts_kind_now(), kPromptXbox);
    std::vector<uint32_t> game(kSide * kSide);
    texc_decode(record(), game.data());
    EXPECT_EQ(cached().px, game);

    xbox_BindAssignPad(0, kPadY);
    prompts_tick();
    HudPicture y(kSideInt, kSideInt, kGameColour);
    std::memcpy(y.data(), game.data(), sizeof(uint32_t) * game.size());
    pr_pad_src(y.data(), kSide, kSide, kPadY, kPromptXbox);
    EXPECT_EQ(cached().px, y.px);
}

}  // namespace VAVODO_TEST_FILE
