// Fuzz target of the hero model builders' readers of the game's model and
// animation images. The first byte picks the reader (hero_asset_seeds.h),
// the second gives its choices, the rest is the input, held in a buffer of
// exactly its size so a read past it is found: posing reads only the
// skeleton and animation it is given; the attach point repairs read the
// hero's and his banks within their sizes and write only inside the output
// they are given, answering a header end within its room; retargeting and
// its ground fix read both models and the record within their sizes and
// answer whole records within the size planned for them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "guest_fuzz.h"
#include "hero_asset_seeds.h"
#include "mods/heroes/anim_pose.h"
#include "mods/heroes/anim_retarget.h"
#include "mods/heroes/attach_points.h"

namespace {

const size_t kMaxInput = 1u << 20;

void check(bool ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "[FUZZ] %s\n", what);
        abort();
    }
}

float g_sink;  // every result is read into it

const vavodo_test::Bytes& valid_model() {
    static const vavodo_test::Bytes m = vavodo_fuzz::hero_asset_model(12, 13, 40);
    return m;
}
const vavodo_test::Bytes& valid_his() {
    static const vavodo_test::Bytes m = vavodo_fuzz::hero_asset_model(9, 9, 0);
    return m;
}
const vavodo_test::Bytes& valid_anim() {
    static const vavodo_test::Bytes a = vavodo_fuzz::hero_asset_anim(12);
    return a;
}

void pose_all(const uint8_t* skel, size_t skel_size, const uint8_t* anim, size_t anim_size, uint8_t choices) {
    static float pos[128][3];
    int32_t par[128];
    float W[128][4], BL[128][4];
    const uint32_t n = rt_binds(skel, skel_size, par, W, BL);
    check(n <= 128, "a bone count above 128");
    for (uint32_t i = 0; i < n; i++) g_sink += W[i][0] + BL[i][0] + static_cast<float>(par[i]);
    s_pose_noroot = choices % 3;
    for (const float t : {0.0f, static_cast<float>(choices) * 7.0f, 40000.0f}) {
        const uint32_t posed = rt_pose(skel, skel_size, anim, anim_size, t, pos);
        check(posed <= 128 && (posed == 0 || posed == n), "a pose of another bone count");
        for (uint32_t i = 0; i < posed; i++) g_sink += pos[i][2] + s_pose_Q[i][0];
        g_sink += rt_lowest(skel, skel_size, anim, anim_size, t);
    }
    s_pose_noroot = 0;
    g_sink += rt_stand_low(skel, skel_size);
    for (uint32_t point = 0; point < 16; point++) g_sink += static_cast<float>(skel_point_bone(skel, skel_size, point));
}

// His header part (everything before his animation table when it lies in
// his bank, else all of it) repaired in an output of the choices' room.
void attach(const uint8_t* hero, size_t hero_size, const uint8_t* his, size_t his_size, uint8_t choices) {
    for (uint32_t bone = 0; bone < 14; bone++)
        g_sink += static_cast<float>(guest_bone_for(hero, hero_size, his, his_size, choices % 21, bone));
    uint64_t header = his_size;
    if (his_size >= 20) {
        uint32_t table;
        std::memcpy(&table, his + 16, 4);
        if (table <= his_size) header = table;
    }
    const uint64_t room = header + (choices & 0x80 ? 256 : choices & 0x3F);
    std::unique_ptr<uint8_t[]> out(new uint8_t[room ? room : 1]);
    if (header) std::memcpy(out.get(), his, header);
    const int mode = (choices >> 5) % 3;
    const uint64_t end = skel_repair(out.get(), room, header, hero, hero_size, his, his_size, choices % 21, mode);
    check(end >= header && end <= room, "a header end outside the output");
    for (uint64_t i = 0; i < end; i++) g_sink += out[i];
}

// The most a retargeted record takes: both caps raised, 128 bones, and a
// ground fix's 64 new keys.
constexpr uint64_t kMostRecord = ((255 + 255) * 8 + 8) * 128 + 80 + 8 * 64 + 16;

void check_record(uint8_t* record, uint64_t size) {
    if (!record) return;
    check(size >= 64 && size <= kMostRecord, "a record of an impossible size");
    uint32_t end, table;
    std::memcpy(&end, record + 20, 4);
    std::memcpy(&table, record + 32, 4);
    check(end == size && table % 4 == 0 && table < size, "a record whose header does not describe it");
    for (uint64_t i = 0; i < size; i++) g_sink += record[i];
    std::free(record);
}

// Retargeting with the choices' slot (a knock with bit 6), caps, bone map
// and scale.
void retarget(const uint8_t* hero, size_t hero_size, const uint8_t* his, size_t his_size, uint8_t choices) {
    static const uint8_t kMap[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const uint32_t slot = choices & 0x40 ? 27 : choices % 36;
    s_rt_maxnt = choices >> 7 & 1;
    s_rt_maxpos = choices >> 5 & 1;
    const bool mapped = choices & 0x10;
    uint64_t size = 0;
    uint8_t* r = retarget_rec(hero, hero_size, slot, his, his_size, mapped ? kMap : nullptr, mapped ? 12 : 0,
                              1.0f + static_cast<float>(choices & 3) * 0.25f, &size);
    s_rt_maxnt = s_rt_maxpos = 0;
    check(s_pose_noroot == 0, "bone 0's position mode left set");
    check_record(r, size);
}

// The ground fix of the input as his record against the valid hero's
// animation 0.
void ground(const uint8_t* record, size_t record_size, uint8_t choices) {
    const vavodo_test::Bytes& hero = valid_model();
    uint32_t table, anim;
    std::memcpy(&table, hero.data() + 16, 4);
    std::memcpy(&anim, hero.data() + table, 4);
    uint64_t size = record_size;
    uint8_t* r = rt_ground_fix(hero.data(), hero.size(), anim, valid_his().data(), valid_his().size(), record, &size,
                               static_cast<uint32_t>(choices) * 20, 0.3f + static_cast<float>(choices & 7) * 0.2f);
    check(s_pose_noroot == 0, "bone 0's position mode left set");
    check(r || size == record_size, "a refused fix changed the size");
    check_record(r, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vavodo_fuzz::InputReader input(data, size);
    const uint8_t reader = input.byte() % vavodo_fuzz::kHeroAssetReaders;
    const uint8_t choices = input.byte();
    const std::string rest = input.rest(kMaxInput);
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[rest.size() ? rest.size() : 1]);
    if (!rest.empty()) std::memcpy(bytes.get(), rest.data(), rest.size());
    const uint8_t* in = rest.empty() ? nullptr : bytes.get();
    const vavodo_test::Bytes& model = valid_model();
    const vavodo_test::Bytes& his = valid_his();
    const vavodo_test::Bytes& anim = valid_anim();
    switch (reader) {
    case vavodo_fuzz::kAssetPoseSkeleton:
        pose_all(in, rest.size(), anim.data(), anim.size(), choices);
        break;
    case vavodo_fuzz::kAssetPoseAnimation:
        pose_all(model.data(), model.size(), in, rest.size(), choices);
        break;
    case vavodo_fuzz::kAssetAttachHero:
        attach(in, rest.size(), his.data(), his.size(), choices);
        break;
    case vavodo_fuzz::kAssetAttachHis:
        attach(model.data(), model.size(), in, rest.size(), choices);
        break;
    case vavodo_fuzz::kAssetRetargetHero:
        retarget(in, rest.size(), his.data(), his.size(), choices);
        break;
    case vavodo_fuzz::kAssetRetargetHis:
        retarget(model.data(), model.size(), in, rest.size(), choices);
        break;
    case vavodo_fuzz::kAssetGroundFix:
        ground(in, rest.size(), choices);
        break;
    default:
        break;
    }
    return 0;
}
