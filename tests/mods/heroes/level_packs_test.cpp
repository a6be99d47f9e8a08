// Per-player level packs: the skin a level pack is rebuilt for, its mode,
// the source list with its duplicate rules and bounds, the cache folder and
// file names, the redirect's resets, and a level opened end to end through
// the kernel's path translation.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "anim_builder.h"
#include "heroes_test.h"
#include "kernel/bridges.h"
#include "kernel/file_services.h"
#include "kernel/handles.h"
#include "kernel/path_mapping.h"
#include "mods/coop/coop_state.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/hook_select.h"
#include "mods/fixes/hero_state.h"
#include "mods/fixes/level_keys.h"
#include "mods/heroes/anim_compose.h"
#include "mods/heroes/coop_picks.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/heroes/level_packs.h"
#include "mods/heroes/pack_files.h"
#include "mods/heroes/res_override.h"
#include "mods/heroes/skin_weapons.h"
#include "model_builder.h"
#include "pack_fixture.h"
#include "runtime/hook_word.h"
#include "runtime/vavodo.h"
#include "support/guest_file_open.h"
#include "support/log_lines.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

constexpr int kTavrin = 0, kMervald = 1, kPellin = 2, kGrosk = 3, kSeradel = 4, kTroll = 9, kOrc = 12,
              kTroll2 = 14;
constexpr int kCaldrin = 16, kIthvane = 17;
constexpr const char* kHolliI = "\\Device\\CdRom0\\worlds\\04HOLLI1.bfi";
constexpr const char* kHolliA = "\\Device\\CdRom0\\worlds\\04HOLLI1.bfa";

// The cache folder's hash of an extra skin, restated from the skin's row.
uint32_t skin_hash(int s, bool native, bool alternate, int n) {
    const SkinRow& r = s_skins[s];
    return (r.model_key ^ 3u * r.texture_key ^ 5u * r.weapon_key ^ 7u * r.weapon_extra ^ 17u * r.weapon2_key ^
            23u * r.second_model_key ^ (alternate ? 13u : 0u) ^ (native ? 19u : 0u) ^ 11u * static_cast<uint32_t>(n)) +
           anims_hash(s) + 152u;
}
// The one of a playable hero.
uint32_t hero_hash(int s, bool native, int n) {
    const SkinRow& r = s_skins[s];
    return ((native ? 19u : 0u) ^ 11u * static_cast<uint32_t>(n) ^ r.model_key ^ 5u * r.weapon_key) + 152u;
}
std::string hex(uint32_t v) {
    char b[9];
    std::snprintf(b, sizeof b, "%08X", v);
    return b;
}

class LevelPacks : public HeroesTest {
protected:
    // Player 1's hero, hero 4's guest and the picks as Part of the co-op
    // side left them.
    void level(int hero, int guest, int playas = -1, int coop_skin = 0, int p3 = -1, int p4 = -1) {
        wr8(fixes::kHeroByte, static_cast<uint8_t>(hero));
        s_guest = guest;
        s_playas = playas;
        s_coop_skin = coop_skin;
        s_px_skin[0] = p3;
        s_px_skin[1] = p4;
    }
    // The plan of a path, expected to exist.
    const LevelPack& plan(const char* path = kHolliI) {
        const char* slash = std::strrchr(path, '\\');
        LogLines quiet;
        EXPECT_EQ(level_pack_plan(path, slash ? slash + 1 : path, &pack_), 1);
        return pack_;
    }
    // The entry of that type and destination key, null when none.
    const build_src* find(int32_t type, uint32_t dest) const {
        for (int i = 0; i < pack_.n; i++)
            if (pack_.sources[i].type == type && pack_.sources[i].dest_key == dest) return &pack_.sources[i];
        return nullptr;
    }
    int count(int32_t type) const {
        int c = 0;
        for (int i = 0; i < pack_.n; i++) c += pack_.sources[i].type == type;
        return c;
    }
    LevelPack pack_{};
};

TEST_F(LevelPacks, HeroFoursGuestIsBuiltNativeIntoTheCaldrinVariant) {
    level(4, kMervald);
    const LevelPack& p = plan();
    const SkinRow& r = s_skins[kMervald];
    EXPECT_EQ(p.skin, kMervald);
    EXPECT_TRUE(p.native);
    EXPECT_FALSE(p.alternate || p.own || p.rider || p.coop);
    ASSERT_GE(p.n, 3);
    const build_src& model = p.sources[0];
    EXPECT_STREQ(model.file, r.path);
    EXPECT_EQ(model.key, r.model_key);
    EXPECT_EQ(model.type, 100);
    EXPECT_EQ(model.dest_key, private_key(r.model_key));
    EXPECT_EQ(model.bone_map, s_idmap);
    EXPECT_EQ(model.bone_map_len, 256);
    EXPECT_EQ(p.sources[1].type, 300);
    EXPECT_EQ(p.sources[1].dest_key, private_key(r.texture_key));
    EXPECT_EQ(p.sources[2].type, 150);
    EXPECT_EQ(p.sources[2].dest_key, private_key(r.anim_key));
    EXPECT_EQ(p.sources[2].compose, kMervald + 1);
    // His own shot's hand holds the plain weapon: its model comes from his
    // first weapon, marked, under the plain weapon's key.
    const build_src* plain = find(200, kPlainWeapon);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->key, r.weapon_key);
    EXPECT_EQ(plain->marker, 1);
    EXPECT_NE(find(200, r.weapon_key), nullptr);
    EXPECT_EQ(count(300), 2);  // the second hand's texture is a duplicate
    EXPECT_STREQ(p.source, kHolliA);
    EXPECT_STREQ(p.file, "04HOLLI1.bfi");
    EXPECT_EQ(std::string(p.dir), "mervald_own_b152_" + hex(skin_hash(kMervald, true, false, p.n)));
}

TEST_F(LevelPacks, WhoThePackIsBuiltFor) {
    const struct {
        const char* what;
        int hero, guest, playas, coop_skin;
        const char* path;
        const char* playas_switch;
        int skin;  // -1: no pack
    } cases[] = {
        {"hero 4's guest in the .bfi", 4, kMervald, -1, 0, kHolliI, nullptr, kMervald},
        {"hero 4 without a guest", 4, -1, -1, 0, kHolliI, nullptr, -1},
        {"a guest but player 1 is Caldrin", 1, kMervald, -1, 0, kHolliI, nullptr, -1},
        {"player 2's own pack", 1, -1, kGrosk, 1, kHolliA, nullptr, kGrosk},
        {"player 2's skin without a skin of his own", 2, -1, kGrosk, 0, kHolliA, nullptr, -1},
        {"player 2's own pack of another extension", 2, -1, kGrosk, 1, "\\Device\\CdRom0\\worlds\\04HOLLI1.BFL",
         nullptr, kGrosk},
        {"the shared word answers the test rule in Caldrin's pack", 1, -1, kGrosk, 0, kHolliA, nullptr, kGrosk},
        {"no level extension", 1, -1, kGrosk, 1, "\\Device\\CdRom0\\worlds\\04HOLLI1.bfx", nullptr, -1},
        {"the test skin in Caldrin's pack", 1, -1, -2, 0, kHolliA, "tavrin", kTavrin},
        {"the test skin only in the .bfa", 1, -1, -2, 0, "\\Device\\CdRom0\\worlds\\04HOLLI1.bfl", "tavrin", -1},
        {"the test skin only for Caldrin", 2, -1, -2, 0, kHolliA, "tavrin", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        set_switch("MK_PLAYAS", c.playas_switch);
        level(c.hero, c.guest, c.playas, c.coop_skin);
        LevelPack p{};
        const int got = level_pack_plan(c.path, "04HOLLI1.bfa", &p);
        EXPECT_EQ(got, c.skin >= 0 ? 1 : 0);
        if (got) { EXPECT_EQ(p.skin, c.skin); }
    }
}

TEST_F(LevelPacks, TwoTrollsTheRidersMapAndTheRock) {
    set_coop_mode(3);
    set_switch("MK_COOP_PLAYERS", "2");
    set_switch("MK_COOP_P2CHAR", "troll");
    level(4, kTroll);
    {
        LogLines quiet;
        coop_picks("04HOLLI1.bfi");
    }
    ASSERT_EQ(s_playas, kTroll2);
    const LevelPack& p = plan();
    EXPECT_EQ(p.skin, kTroll);
    EXPECT_TRUE(p.rider && p.coop && p.native);
    const build_src* rider = find(100, private_key(s_skins[kTroll2].model_key));
    ASSERT_NE(rider, nullptr);
    EXPECT_EQ(rider->bone_map, s_map_bramble2cave);
    EXPECT_EQ(rider->bone_map_len, 56);
    EXPECT_NE(find(100, private_key(s_skins[kTroll].model_key)), nullptr);
    EXPECT_NE(find(300, private_key(s_skins[kTroll2].texture_key)), nullptr);
    // The two trolls share their animation set: it stands once.
    EXPECT_EQ(count(150), 1);
    const build_src& rock = p.sources[p.n - 1];
    EXPECT_EQ(rock.dest_key, 0x545EE9C8u);
    EXPECT_EQ(rock.type, 300);
    EXPECT_STREQ(rock.file, "\\Device\\CdRom0\\worlds\\14THIC2.bfa");
    EXPECT_EQ(std::string(p.dir), "troll_own" + std::string("troll2") + "_b152_" +
                                      hex(skin_hash(kTroll, true, false, p.n)));
    set_switch("MK_TROLLROCK", "1");
    const int with_rock = p.n;
    plan();
    EXPECT_EQ(pack_.n, with_rock - 1);
    EXPECT_EQ(find(300, 0x545EE9C8u), nullptr);
}

TEST_F(LevelPacks, ThreePlayersCaldrinsCopyBecomesIthvanesOwnPack) {
    set_coop_mode(3);
    set_switch("MK_COOP_PLAYERS", "3");
    set_switch("MK_COOP_P2CHAR", "caldrin");
    set_switch("MK_COOP_P3CHAR", "same");
    level(1, -1);
    {
        LogLines quiet;
        coop_picks("04HOLLI1.bfa");
    }
    EXPECT_STREQ(mk_coop_p2_char_now, "ithvane");
    const LevelPack& p = plan(kHolliA);
    EXPECT_EQ(p.skin, kIthvane);
    EXPECT_TRUE(p.own && p.coop && p.native);
    EXPECT_STREQ(p.source, kHolliA);  // the requested file itself
    EXPECT_STREQ(p.file, "04HOLLI1.bfa");
    EXPECT_EQ(std::string(p.dir), "ithvane_coop_b152_" + hex(hero_hash(kIthvane, true, p.n)));
    // A playable hero's animation set counts (no bone map), not composed.
    EXPECT_EQ(p.sources[2].type, 150);
    EXPECT_EQ(p.sources[2].compose, 0);
    // His ranged weapon is his own row's.
    EXPECT_NE(find(200, s_skins[kIthvane].second_model_key), nullptr);
}

TEST_F(LevelPacks, PlayersThreeAndFour) {
    // Player 1 as hero 4 with Mervald, player 2 riding as Grosk.
    level(4, kMervald, kGrosk, 1, kTavrin, kTavrin);
    LogLines log;
    level_pack_plan(kHolliI, "04HOLLI1.bfi", &pack_);
    EXPECT_EQ(pack_.skin, kMervald);
    EXPECT_TRUE(pack_.rider);
    EXPECT_EQ(find(100, private_key(s_skins[kTavrin].model_key))->bone_map, s_idmap);
    // Player 4's pick of player 3's skin adds nothing.
    const std::string text = log.text();
    EXPECT_NE(text.find("[HEROES] co-op: player 3's tavrin added to the level"), std::string::npos);
    EXPECT_EQ(text.find("player 4's"), std::string::npos);
    EXPECT_EQ(std::string(pack_.dir), "mervald_own" + std::string("grosk") + "tavrin" + "tavrin" + "_b152_" +
                                          hex(skin_hash(kMervald, true, false, pack_.n)));
    // A player whose skin is player 2's or the pack's own adds nothing.
    for (int k : {kGrosk, kMervald}) {
        level(4, kMervald, kGrosk, 1, k, -1);
        LevelPack q{};
        LogLines quiet;
        level_pack_plan(kHolliI, "04HOLLI1.bfi", &q);
        EXPECT_EQ(q.n, level_pack_plan(kHolliI, "04HOLLI1.bfi", &q) ? q.n : -1);
        int models = 0;
        for (int i = 0; i < q.n; i++) models += q.sources[i].type == 100;
        EXPECT_EQ(models, 2) << k;
    }
    // Without a co-op pack players 3 and 4 bring nothing.
    level(4, kMervald, -1, 0, kTavrin, kGrosk);
    plan();
    EXPECT_EQ(count(100), 1);
}

TEST_F(LevelPacks, RemapSameKeysAndTheAlternateVariant) {
    // Bone-map mode without MK_ADDANIM: no animation set.
    set_switch("MK_REMAP", "1");
    level(4, kMervald);
    plan();
    EXPECT_FALSE(pack_.native);
    EXPECT_EQ(count(150), 0);
    EXPECT_EQ(pack_.sources[0].bone_map, s_skins[kMervald].retarget);
    EXPECT_EQ(pack_.sources[2].type, 200);
    EXPECT_EQ(std::string(pack_.dir), "mervald_b152_" + hex(skin_hash(kMervald, false, false, pack_.n)));
    set_switch("MK_ADDANIM", "1");
    plan();
    ASSERT_EQ(count(150), 1);
    EXPECT_EQ(pack_.sources[2].compose, 0);
    set_switch("MK_ADDANIM", nullptr);

    // Pellin in bone-map mode comes from his Borrik variant.
    level(4, kPellin);
    plan();
    EXPECT_TRUE(pack_.alternate);
    EXPECT_STREQ(pack_.source, "\\Device\\CdRom0\\worlds\\04HOLLI1.bfg");
    EXPECT_STREQ(pack_.file, "04HOLLI1.bfi");
    EXPECT_EQ(pack_.sources[0].bone_map, s_skins[kPellin].alt_bone_map);
    EXPECT_EQ(pack_.sources[0].bone_map_len, static_cast<int>(s_skins[kPellin].alt_bone_count));
    // His own shot's hand and his blade's hand share a texture: nothing
    // more of the second hand.
    EXPECT_EQ(find(300, 0xDB3B3452u), nullptr);
    EXPECT_EQ(std::string(pack_.dir), "pellin_b152_" + hex(skin_hash(kPellin, false, true, pack_.n)));
    set_switch("MK_REMAP", nullptr);

    set_switch("MK_SAMEKEYS", "1");
    level(4, kMervald);
    plan();
    EXPECT_EQ(pack_.sources[0].dest_key, s_skins[kMervald].model_key);
    EXPECT_EQ(pack_.sources[1].dest_key, s_skins[kMervald].texture_key);
}

TEST_F(LevelPacks, PlayerTwosOwnSkinInBoneMapModeAndNoWeapons) {
    level(1, -1, kGrosk, 1);
    plan(kHolliA);
    EXPECT_TRUE(pack_.own && pack_.native);
    EXPECT_EQ(std::string(pack_.dir), "grosk_own_c2_b152_" + hex(skin_hash(kGrosk, true, false, pack_.n)));
    // Player 2's own skin in bone-map mode: he is not the level guest.
    set_switch("MK_COOP_REMAP", "1");
    plan(kHolliA);
    EXPECT_FALSE(pack_.native);
    EXPECT_FALSE(pack_.alternate);
    EXPECT_EQ(pack_.sources[0].bone_map, s_skins[kGrosk].retarget);
    EXPECT_EQ(std::string(pack_.dir), "grosk_c2_b152_" + hex(skin_hash(kGrosk, false, false, pack_.n)));
    // No weapons: Grosk holds his first weapon in his bow hand, so no bow
    // either; his model and texture are all that is left.
    set_switch("MK_NOWEAPON", "1");
    plan(kHolliA);
    EXPECT_EQ(count(200), 0);
    EXPECT_EQ(count(300), 1);
    EXPECT_EQ(pack_.n, 2);
}

TEST_F(LevelPacks, SameKeysRenameAnExtraSkinsFolderButNotAPlayableHeros) {
    std::string extra[2], hero[2];
    for (int same : {0, 1}) {
        set_switch("MK_SAMEKEYS", same ? "1" : nullptr);
        level(4, kMervald);
        extra[same] = plan().dir;
        level(1, -1, kIthvane, 1);
        hero[same] = plan(kHolliA).dir;
    }
    EXPECT_NE(extra[0], extra[1]);
    EXPECT_EQ(hero[0], hero[1]);
}

TEST_F(LevelPacks, TheBladesSecondTextureAndTheTint) {
    // With the bow, Pellin's blade is his hand-1 weapon alone.
    set_switch("MK_BOW", "1");
    level(4, kPellin);
    plan();
    const build_src* blade = find(300, 0xBD9E230Bu);
    ASSERT_NE(blade, nullptr);
    EXPECT_EQ(blade->tint, 1);
    const build_src* second = find(300, 0xDB3B3452u);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->tint, 0);
    EXPECT_EQ(second->key, 0xDB3B3452u);
    EXPECT_EQ(second - blade, 1);
    set_switch("MK_NOTINT", "1");
    plan();
    EXPECT_EQ(find(300, 0xBD9E230Bu)->tint, 0);
    // A duplicate weapon model ends its hand: nothing of it is added.
    set_switch("MK_NOTINT", nullptr);
    s_skins[kPellin].weapon2_key = 0;
    s_skins[kPellin].second_model_key = 0x69DAC4B8;
    s_skins[kPellin].second_texture_key = 0x12345678;
    s_skins[kPellin].ranged_file = kHolliA;
    plan();
    EXPECT_EQ(find(300, 0x12345678u), nullptr);
}

TEST_F(LevelPacks, FourPlayersWithAllTheirWeaponsStayWithinTheBound) {
    // Every skin armed in all three hands, under keys of its own.
    for (int k = 0; k < kSkinRows - 1; k++) {
        SkinRow& r = s_skins[k];
        r.bow = 0;
        r.weapon_path = r.weapon2_path = r.ranged_file = kHolliA;
        r.weapon_key = k == kPellin ? 0x69DAC4B8 : 0x1000 + k;
        r.weapon_hand = 0;
        r.weapon_extra = 0x2000 + k;
        r.weapon2_key = 0x3000 + k;
        r.weapon2_extra = 0x4000 + k;
        r.second_model_key = 0x5000 + k;
        r.second_texture_key = 0x6000 + k;
    }
    int most = 0;
    for (int guest : {kPellin, kTroll, kOrc, kSeradel})
        for (int p2 : {kGrosk, kTroll2, kTavrin, kPellin, kIthvane, kCaldrin})
            for (int p3 : {kMervald, kGrosk, kSeradel, 18, 6})
                for (int p4 : {kTavrin, 7, 10, 11, 19}) {
                    if (p2 == guest) continue;
                    level(4, guest, p2, 1, p3, p4);
                    LevelPack p{};
                    LogLines quiet;
                    ASSERT_EQ(level_pack_plan(kHolliI, "04HOLLI1.bfi", &p), 1);
                    ASSERT_LE(p.n, 47);
                    for (int i = 0; i < p.n; i++) ASSERT_NE(p.sources[i].file, nullptr) << i;
                    most = std::max(most, p.n);
                }
    EXPECT_GE(most, 36);
}

TEST_F(LevelPacks, ThePlayerTwosRangedWeaponOrTheDefaultBow) {
    // Tavrin shoots no shot of his own and holds no first weapon: the bow.
    level(4, kMervald, kTavrin, 1);
    LogLines log;
    level_pack_plan(kHolliI, "04HOLLI1.bfi", &pack_);
    const build_src* bow = find(200, kHeroBow);
    ASSERT_NE(bow, nullptr);
    EXPECT_STREQ(bow->file, kHolliA);
    EXPECT_NE(find(300, kHeroBowExtra), nullptr);
    EXPECT_NE(log.text().find("[HEROES] co-op: player 2's ranged weapon 36AC3F58 (texture D82C5CAB) added\n"),
              std::string::npos);
    set_switch("MK_COOP_NOP2RANGED", "1");
    plan();
    EXPECT_EQ(find(200, kHeroBow), nullptr);
}

TEST_F(LevelPacks, BeforeTheStartUpNothingIsBuiltButCoopIsReset) {
    level(4, kMervald);
    const uint32_t levels = coop_level_n;
    LogLines log;
    EXPECT_EQ(level_pack_redirect(kHolliI, "04HOLLI1.bfi"), nullptr);
    EXPECT_EQ(coop_level_n, levels + 1);
    EXPECT_FALSE(log.has("build"));
    EXPECT_FALSE(std::filesystem::exists(program / "heroes"));
}

TEST_F(LevelPacks, TheRedirectResetsCoopKeepsThePathAndBuildsOnce) {
    mk_heroes_init();
    const uint32_t levels = coop_level_n;
    level(1, -1);
    EXPECT_EQ(level_pack_redirect(kHolliA, "04HOLLI1.bfa"), nullptr);
    EXPECT_EQ(coop_level_n, levels + 1);
    EXPECT_STREQ(s_level_xp, kHolliA);
    const std::string long_path = "\\Device\\CdRom0\\worlds\\" + std::string(400, 'x') + ".bfa";
    level_pack_redirect(long_path.c_str(), "x.bfa");
    EXPECT_EQ(std::strlen(s_level_xp), 299u);

    // A folder already in the cache is handed out as it is, never built.
    level(4, kMervald);
    level_pack_plan(kHolliI, "04HOLLI1.bfi", &pack_);
    paths();
    const std::filesystem::path file = program / "heroes" / pack_.dir / "04HOLLI1.bfi";
    std::filesystem::create_directories(file.parent_path());
    write_all(file, "");
    LogLines log;
    const char* got = level_pack_redirect(kHolliI, "04HOLLI1.bfi");
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::filesystem::path(got), file);
    EXPECT_TRUE(log.has("[SIZE] plan rechazado para mervald\n"));
    EXPECT_FALSE(log.has("built"));
    EXPECT_EQ(s_native, 1);
    EXPECT_EQ(s_build_skin, -1);
}

TEST_F(LevelPacks, ABuildThatFailsGivesTheGamesOwnFile) {
    mk_heroes_init();
    level(4, kMervald);
    LogLines log;
    EXPECT_EQ(level_pack_redirect(kHolliI, "04HOLLI1.bfi"), nullptr);
    EXPECT_NE(log.text().find("[HEROES] could not build"), std::string::npos);
    EXPECT_TRUE(s_size_plan.empty());
    EXPECT_EQ(s_size_guest, -1);
}

TEST_F(LevelPacks, AnOrcInPlayHasTheShieldRecordedOnce) {
    // The orc's own pack, read past the redirect for his shield: a shield
    // of five vertices on bone 5 of his palette.
    shield_pack(skinned_model(shield_body(4, {0, 1, 2, 3}, {{5, 0}}, 5)), prxb_mesh(shield_weapon(5, strip_of(5))),
                shield_skeleton(3), {s_skins[kOrc].model_key, 0x200, s_skins[kOrc].anim_key})
        .add(300, 1, Bytes(16, 0))
        .write(game / "worlds" / "00HALV1.bfa");
    const struct {
        const char* what;
        int guest, playas, coop_skin, p3, shv_n;
        int calls;
    } cases[] = {
        {"the orc as hero 4's guest", kOrc, -1, 0, -1, 0, 1},
        {"the orc riding as player 2", kMervald, kOrc, 1, -1, 0, 1},
        {"the orc as player 3", kMervald, kGrosk, 1, kOrc, 0, 1},
        {"already recorded", kOrc, -1, 0, -1, 12, 0},
        {"no orc", kMervald, kGrosk, 1, kTavrin, 0, 0},
    };
    // The test switch keeps the picks as planted (the co-op picks are not
    // evaluated while it is set).
    set_switch("MK_PLAYAS", "");
    mk_heroes_init();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (ShieldRow& row : s_shields) row = ShieldRow{};
        s_shields[2].shield_model_key = 0x200;
        s_shields[2].attach_bone = 1;
        s_shields[2].palette_bone = 5;
        s_shv_n = c.shv_n;
        level(4, c.guest, c.playas, c.coop_skin, c.p3);
        LogLines log;
        level_pack_redirect(kHolliI, "04HOLLI1.bfi");
        EXPECT_EQ(log.has("[HEROES] his shield in his model: 5 vertices on bone 5\n"), c.calls == 1);
        EXPECT_EQ(s_shv_n, c.calls ? 5 : c.shv_n);
    }
}

// A level opened end to end: the game's file open through the kernel, the
// redirect building the pack, the open reusing it, and the level load's
// hooks swapping hero 4's keys and taking the size plan over the loaded
// pack.
class LevelPackRoad : public HeroesTest {
protected:
    void SetUp() override {
        HeroesTest::SetUp();
        handle_table_reset_for_tests();
        file_services_reset_for_tests();
    }
    void TearDown() override {
        vavodo_hook_set(xbox_path_redirect, xbox_path_redirect_fn{});
        handle_table_reset_for_tests();
        file_services_reset_for_tests();
        HeroesTest::TearDown();
    }
    // An open for reading of a guest path through the kernel's file open;
    // its status (an opened file is closed again).
    uint32_t open_file(const std::string& name) { return guest_file_open(guest_ram(0x1000), name); }
    // The game's area package load (id 3) and placement loop (id 10) of the
    // play level.
    void hook(int id, const char* name = "d:\\media\\worlds\\04HOLLI1\\level.pkg") {
        const uint32_t s = guest_ram(0x100);
        vavodo_copy_in(s, name, static_cast<uint32_t>(std::strlen(name)) + 1);
        const uint32_t esp = g_esp;
        vavodo_push32(0);
        vavodo_push32(s);
        vavodo_push32(0x00012345);
        HookRegs r{0, 0, 0, g_esp};
        mk_hk(id, 0, &r);
        g_esp = esp;
    }
};

// Halvard's record in the game's pack: its name, then his three keys.
constexpr uint32_t kHalvardModel = 0x37EA8A4E, kHalvardAnims = 0x53DFD442, kHalvardTexture = 0xCD25E3B2;

Bytes hero_record_area() {
    Bytes b(0x80, 0);
    std::memcpy(b.data() + 4, "HeroHalvard", 11);
    put32(b, 0x40, kHalvardModel);
    put32(b, 0x44, kHalvardAnims);
    put32(b, 0x48, kHalvardTexture);
    return b;
}

TEST_F(LevelPackRoad, HeroFoursGuestFromTheKernelsOpenToTheLevelLoad) {
    const SkinRow& m = s_skins[kMervald];
    const uint32_t game_only = 0x0BADF00D;
    PackBuilder game_pack;
    game_pack.entry(400, 0, 8)
        .add(500, 0x77777777, hero_record_area())
        .add(100, kHalvardModel, xbg_model({{{1, 1, 1}}}))
        .add(150, kHalvardAnims, small_hero_bank())
        .add(300, kHalvardTexture, dxt1_texture(8, 8, 1, [](size_t) { return dxt1_block(0xFFFF, 0, 0); }))
        .add(300, game_only, Bytes(256, 0x5A))
        .add(100, m.model_key, xbg_model({{{10.0f, 20.0f, 30.0f}, {-1.0f, -2.0f, -3.0f}}}))
        .add(300, m.texture_key, dxt1_texture(8, 8, 1, [](size_t) { return dxt1_block(0x1234, 0x4321, 0); }))
        .add(150, m.anim_key, small_his_bank())
        .add(200, m.weapon_key, prxb_weapon(0, 8192))
        .add(300, m.weapon_extra, Bytes(128, 0x33));
    game_pack.write_level(game, "worlds/04HOLLI1", {".bfa", ".bfi"});
    const Bytes own = game_pack.bytes();

    set_heroes(1);
    wr8(fixes::kHeroByte, 4);
    hook(kHookAreaPackageLoad);  // the first hook call starts the extra heroes
    s_guest = kMervald;
    ASSERT_NE(vavodo_hook_get(xbox_path_redirect), nullptr);

    LogLines log;
    ASSERT_EQ(open_file(kHolliI), 0u);
    LevelPack plan{};
    ASSERT_EQ(level_pack_plan(kHolliI, "04HOLLI1.bfi", &plan), 1);
    EXPECT_EQ(plan.n, 6);
    const std::string dir = std::string("mervald_own_b152_") + hex(skin_hash(kMervald, true, false, plan.n));
    const std::filesystem::path cache = program / "heroes" / dir / "04HOLLI1.bfi";
    ASSERT_TRUE(std::filesystem::exists(cache)) << log.text();
    EXPECT_EQ(std::filesystem::path(xbox_path_to_ansi(xbox_LastHostPath())), cache);
    EXPECT_TRUE(log.has("[HEROES] built "));

    const std::string text = vavodo_test::read_all(cache);
    const Bytes built(text.begin(), text.end());
    const uint64_t length = built.size();
    auto span = [&](uint32_t key, int32_t type, Bytes* data) {
        uint32_t off = 0, end = 0;
        int32_t t = 0;
        if (!res_find(built.data(), length, key, type, &off, &end, &t)) return false;
        data->assign(built.begin() + off, built.begin() + end);
        return true;
    };
    Bytes got;
    ASSERT_TRUE(span(private_key(m.model_key), 100, &got));
    EXPECT_EQ(std::memcmp(got.data(), " XBG", 4), 0);
    ASSERT_TRUE(span(private_key(m.texture_key), 300, &got));
    ASSERT_TRUE(span(private_key(m.anim_key), 150, &got));
    // His animations composed over Halvard's set.
    const Bytes hero_anims = small_hero_bank(), his_anims = small_his_bank();
    Bytes composed(1 << 16);
    composed.resize(compose_anims(hero_anims.data(), static_cast<uint32_t>(hero_anims.size()), his_anims.data(),
                                  static_cast<uint32_t>(his_anims.size()), kMervald, composed.data(),
                                  composed.size()));
    ASSERT_GT(composed.size(), 0u);
    ASSERT_GE(got.size(), composed.size());
    EXPECT_TRUE(std::equal(composed.begin(), composed.end(), got.begin()));
    EXPECT_TRUE(span(kPlainWeapon, 200, &got));
    EXPECT_TRUE(span(m.weapon_key, 200, &got));
    EXPECT_TRUE(span(m.weapon_extra, 300, &got));
    // The game's own resources are where they were.
    ASSERT_TRUE(span(game_only, 300, &got));
    EXPECT_EQ(got, Bytes(256, 0x5A));
    const uint32_t table = get32(own, 4);
    // Past the header (whose word +4 names the new table) the game's bytes
    // stand unchanged.
    EXPECT_TRUE(std::equal(own.begin() + 8, own.begin() + table, built.begin() + 8));
    EXPECT_EQ(built[0], 9);
    EXPECT_EQ(s_size_guest, kMervald);
    // Six coordinates, his three bones' six floats, and the composed clips'
    // position keys (two clips: bones 0 and 1 their z, bone 2 all three).
    EXPECT_EQ(s_size_plan.size(), 34u);

    // A second open reuses the file: no build, no log of a build.
    {
        LogLines again;
        ASSERT_EQ(open_file(kHolliI), 0u);
        EXPECT_FALSE(again.has("[HEROES] built"));
        EXPECT_FALSE(again.has("could not build"));
        EXPECT_EQ(std::filesystem::path(xbox_path_to_ansi(xbox_LastHostPath())), cache);
    }

    // The same pack loaded as the level buffer: hero 4's keys become the
    // skin's and the size plan is taken over the loaded pack.
    const uint32_t buf = guest_ram(static_cast<uint32_t>(length + 0x1000));
    vavodo_copy_in(buf, built.data(), static_cast<uint32_t>(length));
    LogLines load;
    hook(kHookPlacementLoop);
    const uint32_t record = buf + game_pack.offset_of(1) + 0x40;
    EXPECT_EQ(rd32(record), private_key(m.model_key)) << load.text();
    EXPECT_EQ(rd32(record + 4), private_key(m.anim_key));
    EXPECT_EQ(rd32(record + 8), private_key(m.texture_key));
    EXPECT_EQ(s_size_base, buf);
    EXPECT_TRUE(load.has("[SIZE] mervald: 34 valores privados verificados\n"));
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
