// The hero asset target's input form and its seeds: one byte that picks
// the reader, one byte of choices, then the input: an aniz model image (a
// skeleton with its "skel" block, aiming data and animations) or an
// anim_record from the heroes tests' image builder, a weapons database
// from its database builder, for the sound readers a sound table, a wave
// bank of either version or ADPCM blocks (sound_builder.h), and for the
// pictures a BMP picture or a menu file of textures.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "mods/heroes/anim_builder.h"
#include "mods/heroes/figure_fixture.h"
#include "mods/heroes/model_builder.h"
#include "mods/heroes/sound_builder.h"
#include "mods/heroes/weapon_db_builder.h"

namespace vavodo_fuzz {

// The readers, by the first byte modulo kHeroAssetReaders.
enum HeroAssetReader : uint8_t {
    kAssetPoseSkeleton = 0,   // the pose functions with the input as the skeleton (a valid animation)
    kAssetPoseAnimation = 1,  // the pose functions with the input as the animation (a valid skeleton)
    kAssetAttachHero = 2,     // guest_bone_for and skel_repair with the input as the hero's bank
    kAssetAttachHis = 3,      // guest_bone_for and skel_repair with the input as his bank
    kAssetRetargetHero = 4,   // retarget_rec with the input as the hero's model (a valid one of his)
    kAssetRetargetHis = 5,    // retarget_rec with the input as his model (a valid hero's)
    kAssetGroundFix = 6,      // rt_ground_fix with the input as his retargeted record
    kAssetMeasureClip = 7,    // the clip measures and key codec with the input as the clip (a valid bank)
    kAssetMeasureBank = 8,    // the clip measures with the input as the bank (a valid clip with hit tables)
    kAssetPoolList = 9,       // the pool pick with the input as the clip list
    kAssetNpcClip = 10,       // the NPC cutters and the troll's wind-up with the input as his clip (a valid bank)
    kAssetNpcBank = 11,       // the knock, ground and cut clips with the input as his bank (a valid hero clip)
    kAssetThrowPack = 12,     // the troll's throw with the input as the forest level's pack
    kAssetEaseClip = 13,      // mq_ease with the input as the composed clip (a valid bank of his)
    kAssetEaseBank = 14,      // mq_ease with the input as his bank (a valid composed clip)
    kAssetTimingSource = 15,  // clip_timing with the input as the source, then as the assembled clip
    kAssetTimingHero = 16,    // clip_timing and the root with the input as the hero's clip
    kAssetRemapModel = 17,    // remap_bones on a copy of the input as a model
    kAssetShieldPack = 18,    // shield_mesh with the input as the level pack
    kAssetWeaponFields = 19,  // db_weapon_fields with the input as the weapons database
    kAssetSizePlan = 20,      // ts_aniz and ts_finish with the input as the file (the resource from the choices)
    kAssetSoundTable = 21,    // bank_wave with the input as a sound table (a valid version-1 bank)
    kAssetWaveBank = 22,      // bank_wave with the input as a version-1 bank (a valid table)
    kAssetStreamBank = 23,    // bank_wave with the input as a version-2 streaming bank
    kAssetAdpcm = 24,         // adpcm_dec with the input as ADPCM blocks, its samples encoded again
    kAssetCustomPicture = 25, // upg_custom_load with the input as the skin's own upgrade picture (a BMP)
    kAssetMenuPictures = 26,  // figure_put and upg_items_put with the input as the menu file
    kAssetComposeHero = 27,   // compose_anims with the input as the hero's bank (his a valid one)
    kAssetComposeHis = 28,    // compose_anims with the input as his bank (a valid hero's)
    kAssetComposeOverride = 29,  // compose_anims with the input as the override file of slot 0
    kAssetFigureTexture = 30, // fig_tex with the input as a texture resource
    kAssetFigurePack = 31,    // figure_render with the input as the skin's level pack
    kHeroAssetReaders = 32,
};

inline std::string hero_asset_seed(uint8_t reader, uint8_t choices, const vavodo_test::Bytes& input) {
    std::string s;
    s += static_cast<char>(reader);
    s += static_cast<char>(choices);
    s.append(input.begin(), input.end());
    return s;
}

// A walking animation of `bones` bones: turning tracks with root motion.
inline vavodo_test::Bytes hero_asset_anim(uint32_t bones, uint32_t duration = 300) {
    using namespace vavodo_test;
    AnimRow row;
    row.duration = duration;
    for (uint32_t i = 0; i < bones; i++) {
        TrackRow t;
        for (uint16_t k = 0; k <= 3; k++)
            t.rot.push_back(rot_key(static_cast<uint16_t>(k * duration / 3),
                                    axis_angle(0, 0.6f, 0.8f, 0.4f * static_cast<float>(k + i) - 1.0f)));
        if (i < 2) t.pos = {pos_key(0, 0, 0, 0), pos_key(static_cast<uint16_t>(duration), 512, -256, 128)};
        row.tracks.push_back(t);
    }
    return anim_bytes(row);
}

// A model of `bones` bones with `points` attach points of one bone each,
// optional aiming data, and 35 animations (entries 0, 1 and 34 present).
inline vavodo_test::Bytes hero_asset_model(uint32_t bones, uint32_t points, size_t aim) {
    using namespace vavodo_test;
    ModelRow m;
    m.bones = bone_chain(bones, 0.5f);
    for (uint32_t i = 3; i < bones; i++) m.bones[i].parent = static_cast<int>(i % 3);
    m.bones[1].q = axis_angle(0, 0, 1, 0.5f);
    SkelRow s;
    for (uint32_t p = 0; p < points; p++) s.points.push_back({p % bones});
    if (aim) {
        s.aim.assign(aim, 0x5A);
        s.aim2 = static_cast<uint32_t>(aim / 2);
        s.after_aim = {1, 2, 3, 4};
    }
    m.skel = s;
    m.anims.assign(35, Bytes{});
    m.anims[0] = hero_asset_anim(bones);
    m.anims[1] = hero_asset_anim(bones, 1000);
    m.anims[34] = hero_asset_anim(bones, 66);
    return aniz_image(m);
}

// The clip with hit tables appended (times {time, bone}, then 24-byte
// records whose first word is given): a damage window on `bone` from
// `open` to `close` ms, with one further hit on bone 0.
inline vavodo_test::Bytes hero_asset_hit_clip(vavodo_test::Bytes clip, uint16_t bone, uint16_t open, uint16_t close) {
    using namespace vavodo_test;
    const uint16_t times[3][2] = {{static_cast<uint16_t>(open / 2), 0}, {open, bone}, {close, bone}};
    const uint32_t words[3] = {0x105, 0x204, 0x1004};
    const uint32_t at = static_cast<uint32_t>(clip.size());
    for (int i = 0; i < 3; i++) {
        anim_put16(clip, at + 4 * i, times[i][0]);
        anim_put16(clip, at + 4 * i + 2, times[i][1]);
    }
    const uint32_t records = at + 12;
    clip.resize(records + 3 * 24, 0);
    for (int i = 0; i < 3; i++) anim_put32(clip, records + 24 * i, words[i]);
    anim_put32(clip, 48, 3);
    anim_put32(clip, 52, at);
    anim_put32(clip, 56, records);
    anim_put32(clip, 20, static_cast<uint32_t>(clip.size()));
    return clip;
}

// A level pack holding one resource {type, key} at 16, its table after it.
inline vavodo_test::Bytes hero_asset_pack(uint32_t type, uint32_t key, const vavodo_test::Bytes& resource) {
    using namespace vavodo_test;
    Bytes pack(16, 0);
    pack[0] = 9;
    pack.insert(pack.end(), resource.begin(), resource.end());
    const uint32_t table = static_cast<uint32_t>((pack.size() + 15) / 16 * 16);
    pack.resize(table, 0);
    anim_put32(pack, 4, table);
    anim_put32(pack, table, 1);
    anim_put32(pack, table + 4, type);
    anim_put32(pack, table + 8, 16);
    anim_put32(pack, table + 12, key);
    return pack;
}

// The forest level's troll bank: 56 bones, 67 clips.
inline vavodo_test::Bytes hero_asset_forest_troll() {
    using namespace vavodo_test;
    ModelRow m;
    m.bones = bone_chain(56, 0.5f);
    m.anims.assign(67, hero_asset_anim(56, 200));
    return aniz_image(m);
}

// A composed clip of `bones` bones: turning tracks with root motion, a
// sound event and a strike event, and three hit entries on bone 5.
inline vavodo_test::Bytes hero_asset_timed_clip(uint32_t bones, uint32_t duration = 300) {
    using namespace vavodo_test;
    TimedClipRow row;
    row.duration = duration;
    row.time36 = duration / 2;
    for (uint32_t i = 0; i < bones; i++) {
        TrackRow t;
        for (uint16_t k = 0; k <= 3; k++)
            t.rot.push_back(rot_key(static_cast<uint16_t>(k * duration / 3),
                                    axis_angle(0, 0.6f, 0.8f, 0.4f * static_cast<float>(k + i) - 1.0f)));
        if (i < 2) t.pos = {pos_key(0, 0, 0, 0), pos_key(static_cast<uint16_t>(duration), 512, -256, 128)};
        row.tracks.push_back(t);
    }
    row.events = {{duration / 4, 1, 192}, {duration / 2, 5, 0}};
    row.hits = {{static_cast<uint16_t>(duration / 3), 5, 0x204}, {static_cast<uint16_t>(duration / 2), 5, 0x1004}};
    return timed_clip_bytes(row);
}

// The sound readers' files: a table of ids 100 to 103, a version-1 bank of
// four mono ADPCM waves at 22050 Hz (blocks of plain bytes) and a streaming
// bank of the waves "line0" to "line3".
inline vavodo_test::Bytes hero_asset_blocks(size_t blocks, uint8_t byte) {
    vavodo_test::Bytes b(36 * blocks, byte);
    for (size_t i = 0; i < blocks; i++) b[36 * i + 2] = static_cast<uint8_t>(i * 7 % 89);
    return b;
}
inline vavodo_test::Bytes hero_asset_sound_table() { return vavodo_test::hero_sound_table({100, 101, 102, 103}); }
inline vavodo_test::Bytes hero_asset_wave_bank() {
    std::vector<vavodo_test::HeroBankWave> waves;
    for (uint8_t i = 0; i < 4; i++)
        waves.push_back({vavodo_test::v1_adpcm(22050), hero_asset_blocks(1 + i, static_cast<uint8_t>(0x17 * i))});
    return vavodo_test::hero_wave_bank(waves);
}
inline vavodo_test::Bytes hero_asset_stream_bank() {
    std::vector<vavodo_test::StreamWave> waves;
    for (uint8_t i = 0; i < 4; i++)
        waves.push_back({"line" + std::to_string(i), vavodo_test::v2_adpcm(22050),
                         vavodo_test::text_of(hero_asset_blocks(2 + i, static_cast<uint8_t>(0x31 * i)))});
    return vavodo_test::stream_bank_of(waves, 24, 16);
}

inline std::vector<std::string> hero_asset_seeds() {
    std::vector<std::string> seeds;
    const vavodo_test::Bytes hero = hero_asset_model(12, 13, 40), his = hero_asset_model(9, 9, 0);
    for (uint8_t choices : {0, 3, 0x85}) {
        seeds.push_back(hero_asset_seed(kAssetPoseSkeleton, choices, hero));
        seeds.push_back(hero_asset_seed(kAssetPoseAnimation, choices, hero_asset_anim(12)));
        seeds.push_back(hero_asset_seed(kAssetAttachHero, choices, hero));
        seeds.push_back(hero_asset_seed(kAssetAttachHis, choices, his));
        seeds.push_back(hero_asset_seed(kAssetRetargetHero, choices, hero));
        seeds.push_back(hero_asset_seed(kAssetRetargetHis, choices, his));
        seeds.push_back(hero_asset_seed(kAssetGroundFix, choices, hero_asset_anim(9)));
        seeds.push_back(
            hero_asset_seed(kAssetMeasureClip, choices, hero_asset_hit_clip(hero_asset_anim(12), 5, 60, 200)));
        seeds.push_back(hero_asset_seed(kAssetMeasureBank, choices, hero));
    }
    for (uint8_t choices : {2, 0x53, 0x94, 0xE9}) {
        seeds.push_back(hero_asset_seed(kAssetEaseClip, choices, hero_asset_timed_clip(9)));
        seeds.push_back(hero_asset_seed(kAssetEaseBank, choices, his));
        seeds.push_back(hero_asset_seed(kAssetTimingSource, choices, hero_asset_timed_clip(9, 500)));
        seeds.push_back(hero_asset_seed(kAssetTimingHero, choices, hero_asset_timed_clip(12, 600)));
    }
    seeds.push_back(hero_asset_seed(kAssetRetargetHero, 0x40, hero));  // a knock: the ground fix
    const vavodo_test::Bytes troll = hero_asset_model(56, 3, 0);
    for (uint8_t choices : {0, 0x41, 0xC3}) {
        seeds.push_back(hero_asset_seed(kAssetNpcClip, choices, hero_asset_hit_clip(hero_asset_anim(56), 5, 60, 200)));
        seeds.push_back(hero_asset_seed(kAssetNpcBank, choices, troll));
    }
    seeds.push_back(
        hero_asset_seed(kAssetThrowPack, 0, hero_asset_pack(150, 34993780, hero_asset_forest_troll())));
    {
        using namespace vavodo_test;
        SkinnedModel merged = shield_body(6, strip_of(6), {{5, 0}, {7, 1}, {5, 2}, {9, 3}}, 9);
        merged.parts[0].vertices[1].index1 = 6.0f;
        seeds.push_back(hero_asset_seed(kAssetRemapModel, 0, skinned_model(merged)));
        SkinnedModel two = merged;
        two.parts.push_back(merged.parts[0]);
        seeds.push_back(hero_asset_seed(kAssetRemapModel, 3, skinned_model(two)));
        const Bytes mesh = prxb_mesh(shield_weapon(5, {0, 1, 2, 3, 4, 3, 2, 1, 0}));
        const Bytes skeleton = shield_skeleton(3);
        seeds.push_back(hero_asset_seed(kAssetShieldPack, 0, shield_pack(skinned_model(merged), mesh, skeleton).bytes()));
        SkinnedModel staff = shield_body(4, strip_of(6), {{5, 1}}, 9);
        staff.parts.push_back(staff.parts[0]);
        seeds.push_back(hero_asset_seed(kAssetShieldPack, 1, shield_pack(skinned_model(staff), mesh, skeleton).bytes()));
    }
    for (uint8_t choices : {0, 0x13, 0xA7}) {
        seeds.push_back(hero_asset_seed(kAssetComposeHero, choices, vavodo_test::small_hero_bank()));
        seeds.push_back(hero_asset_seed(kAssetComposeHis, choices, vavodo_test::small_his_bank()));
        seeds.push_back(hero_asset_seed(kAssetComposeOverride, choices,
                                        vavodo_test::timed_clip_bytes(vavodo_test::still_clip(3, 250))));
    }
    for (const char* list : {"34,33,0", "-1,34", " +2, 2,x,,99999999999,1"})
        seeds.push_back(hero_asset_seed(kAssetPoolList, 5, vavodo_test::Bytes(list, list + std::strlen(list))));
    {
        using namespace vavodo_test;
        const Bytes db = weapons_db({weapon_record(2, 1, 2, 3, 4), weapon_record(1, 5, 6, 7, 8), {{0x1234, 9}}});
        for (uint8_t choices : {0x04, 0x05, 0x06, 0x08, 0x2A})  // weapon (choices >> 2) & 7, 1 + choices % 3 names
            seeds.push_back(hero_asset_seed(kAssetWeaponFields, choices, db));
        // The model at offset 0 to the end, and one with a lead of 16 bytes.
        seeds.push_back(hero_asset_seed(kAssetSizePlan, 0, hero));
        Bytes lead(16, 0x5A);
        lead.insert(lead.end(), hero.begin(), hero.end());
        seeds.push_back(hero_asset_seed(kAssetSizePlan, 16, lead));
    }
    for (uint8_t choices : {0, 2, 3}) {
        seeds.push_back(hero_asset_seed(kAssetSoundTable, choices, hero_asset_sound_table()));
        seeds.push_back(hero_asset_seed(kAssetWaveBank, choices, hero_asset_wave_bank()));
        seeds.push_back(hero_asset_seed(kAssetStreamBank, choices, hero_asset_stream_bank()));
    }
    seeds.push_back(hero_asset_seed(kAssetAdpcm, 0, hero_asset_blocks(3, 0x9C)));
    {
        using namespace vavodo_test;
        std::vector<uint32_t> px(5 * 3);
        for (size_t i = 0; i < px.size(); i++) px[i] = 0x80000000u | static_cast<uint32_t>(i * 0x10305);
        for (uint8_t choices : {0, 1, 2}) {  // the skin; 24 or 32 bits; top-down for 2
            const Bytes file = bmp_file(5, 3, px, 24 + 8 * (choices & 1), choices == 2);
            seeds.push_back(hero_asset_seed(kAssetCustomPicture, choices, file));
        }
        // The menu file's figure halves and item textures.
        PackBuilder menu;
        for (uint32_t key : {54u, 55u}) {
            Bytes t(128 + 16384, 0x11);
            vavodo_test::put32(t, 4, 128);
            vavodo_test::put32(t, 8, 128);
            menu.add(350, key, t);
        }
        for (uint32_t key = 17; key <= 26; key++) {
            Bytes t(128 + 32768, 0x22);
            vavodo_test::put32(t, 4, 128);
            vavodo_test::put32(t, 8, 256);
            t[12] = 19;
            menu.add(350, key, t);
        }
        for (uint8_t choices : {3, 0x83})  // grosk, his weapons drawn or not
            seeds.push_back(hero_asset_seed(kAssetMenuPictures, choices, menu.bytes()));
    }
    {
        using namespace vavodo_test;
        // DXT1 textures of blocks in both colour modes, and the planted
        // humanoid's pack with them (the keys the fuzz row reads).
        auto raw_dxt1 = [](uint32_t w, uint32_t h) {
            const uint32_t blocks = (w + 3) / 4 * ((h + 3) / 4);
            Bytes b(128 + 8 * size_t{blocks}, 0);
            vavodo_test::put32(b, 4, w);
            vavodo_test::put32(b, 8, h);
            b[12] = 17;
            for (uint32_t k = 0; k < blocks; k++) {
                vavodo_test::put16(b, 128 + 8 * k, static_cast<uint16_t>(k & 1 ? 0x001F : 0xF800 + k));
                vavodo_test::put16(b, 130 + 8 * k, static_cast<uint16_t>(k & 1 ? 0x07E0 : 0x001F));
                vavodo_test::put32(b, 132 + 8 * k, 0xE4E4E4E4u);
            }
            return b;
        };
        seeds.push_back(hero_asset_seed(kAssetFigureTexture, 0, raw_dxt1(8, 8)));
        seeds.push_back(hero_asset_seed(kAssetFigureTexture, 0, raw_dxt1(6, 6)));
        Humanoid h = humanoid();
        PackBuilder pack;
        pack.add(100, h.model_key, skinned_model(h.model)).add(150, h.skel_key, humanoid_skeleton(h));
        pack.add(300, h.tex_key, raw_dxt1(16, 16)).add(200, h.blade_key, prxb_mesh(h.blade));
        pack.add(300, h.blade_tex_key, raw_dxt1(8, 8));
        for (uint8_t choices : {0x02, 0x06, 0x0B, 0x13})  // the weapon in the pack, upright, tinted, a stance
            seeds.push_back(hero_asset_seed(kAssetFigurePack, choices, pack.bytes()));
    }
    return seeds;
}

}  // namespace vavodo_fuzz
