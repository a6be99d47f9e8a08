// The skin table as built: the sixteen extra skins, the game's four playable
// heroes and the custom row. hero_state_reset copies it into s_skins.
#include <cstddef>
#include <cstdint>

#include "mods/fixes/hero_state.h"

namespace {

#include "mods/heroes/skin_bone_maps.inc"

// A level pack of the game's worlds folder.
#define WORLDS(file) "\\Device\\CdRom0\\worlds\\" file

// Builds the table of skin rows at compile time. Small groups for the model, the bone map and up
// to three weapons keep each table line readable, and row flattens them into the fields of one
// SkinRow. pellin starts from the same function and adds the fields that its row alone needs. A
// row's position is its skin index, which other code uses as a plain number.
struct Weapon {
    const char* file;
    uint32_t key, extra, hand;
};
// Key 0 is what marks a missing weapon: skin_weapon and mk_heroes_p2_ranged test the key, not the
// path.
constexpr Weapon kNone{nullptr, 0, 0, 0};

// One pack path serves all three keys, so a skin's mesh, animations and texture must come from the
// same pack.
struct Model {
    const char* file;
    uint32_t mesh, anim, tex;
};

// A bone map with its length taken from the array itself.
struct Bones {
    const uint8_t* map;
    uint32_t count;
};
// Taking the array by reference lets the compiler deduce N, so the count follows the map when an
// entry is added. A plain pointer would lose the length.
template <size_t N>
constexpr Bones map(const uint8_t (&bones)[N]) {
    return {bones, static_cast<uint32_t>(N)};
}
// A null map marks a model that is not retargeted; size_plan_make refuses such rows.
constexpr Bones kNative{nullptr, 0};

// The three weapons fill different fields. first keeps its hand number, while the hand of hand1
// and of ranged is dropped. Tavrin's hand1 weapon therefore says hand 0 and is still the one
// skin_weapon gives for hand 1.
constexpr SkinRow row(const char* key, const char* title, Model m, Bones bones,
                      Weapon first, Weapon hand1, Weapon ranged, int own_shot, int beam) {
    // Value-initialised, so the alternate model and tint fields stay zero in every row that does
    // not set them.
    SkinRow r{};
    r.key = key;
    r.title = title;
    r.path = m.file;
    r.model_key = m.mesh;
    r.anim_key = m.anim;
    r.texture_key = m.tex;
    r.retarget = bones.map;
    r.bone_count = bones.count;
    // The path matters as much as the key: 0xC0F2C17C is used with 04HOLLI1, 01CROW1 and 16HARRO1
    // in different rows.
    r.weapon_path = first.file;
    r.weapon_key = first.key;
    r.weapon_extra = first.extra;
    // Compared with the hand asked for in skin_weapon, unless MK_WSLOT replaces it.
    r.weapon_hand = first.hand;
    r.weapon2_path = hand1.file;
    r.weapon2_key = hand1.key;
    r.weapon2_extra = hand1.extra;
    r.ranged_file = ranged.file;
    // For the playable heroes mk_heroes_p2_ranged hands out this key and the extra below; 0 here
    // makes it report no ranged weapon.
    r.second_model_key = ranged.key;
    r.second_texture_key = ranged.extra;
    r.second_slot = 0;
    // Nonzero makes skin_weapon put the plain weapon in hand 0 and makes arrow_is_his answer 1.
    r.bow = own_shot;
    r.bolt = beam;
    return r;
}

// The pellin row alone has an alternate model source (the Borrik variant of
// its pack) and the tinted hand-1 weapon.
constexpr SkinRow pellin() {
    // Both weapons name the same mesh and texture and differ only in the hand. With own_shot at 1,
    // hand 0 normally gets the plain weapon instead.
    SkinRow r = row("pellin", "Pellin", {WORLDS("04HOLLI1.bfa"), 0xD7848F26, 0x4346DB86, 0xD4263554},
                    map(kBones_pellin), {WORLDS("04HOLLI1.bfa"), 0x69DAC4B8, 0xBD9E230B, 1},
                    {WORLDS("04HOLLI1.bfa"), 0x69DAC4B8, 0xBD9E230B, 0}, kNone, 1, 0);
    r.alt_ext = ".bfg";
    // The pointer and the count below must come from the same array, since the alternate map has
    // its own length.
    r.alt_bone_map = map(kBones_pellin_borrik).map;
    r.alt_bone_count = map(kBones_pellin_borrik).count;
    r.tint_w2 = 1;
    return r;
}

// These weapons carry their own pack path, so skins from other packs can share them: troll2's
// model is in 14THIC2 while its club is in 04HOLLI1.
constexpr Weapon kTrollClub{WORLDS("04HOLLI1.bfa"), 0x830B7594, 0xC941444E, 1};
constexpr Weapon kElvenBlade{WORLDS("00HALV1.bfa"), 0xE9C0D2FC, 0x79C3F38E, 1};
constexpr Weapon kOrcAxe{WORLDS("14THIC2.bfa"), 0x1D32E6CC, 0x61D9F438, 1};
constexpr Weapon kBow{WORLDS("04HOLLI1.bfa"), 0x36AC3F58, 0xD82C5CAB, 0};

}  // namespace

// constinit makes the compiler reject any row that needs run-time setup, so the table is ready
// before other statics are built. The order is fixed by use: troll must stay at 9, troll2 at 14
// and sylvar at 15, the indexes skin_weapons.cpp relies on. Too many rows fail to compile, but a
// missing one would leave a zeroed row at the end.
constinit const SkinRow kSkinTable[kSkinRows] = {
    row("tavrin", "Tavrin", {WORLDS("04HOLLI1.bfa"), 0xA6841986, 0xF9C62B16, 0xFD8B0956}, map(kBones_tavrin), kNone,
        {WORLDS("04HOLLI1.bfa"), 0xC0F2C17C, 0xB798D03A, 0}, kNone, 0, 0),
    row("mervald", "Mervald", {WORLDS("04HOLLI1.bfa"), 0x3E74698A, 0xDDAEA31C, 0xF2BE2DCC}, map(kBones_mervald),
        {WORLDS("04HOLLI1.bfa"), 0x13F82514, 0x29636120, 1}, kNone, kNone, 1, 1),
    pellin(),
    row("grosk", "Grosk", {WORLDS("13VARN1.bfa"), 0x282C7492, 0xBC42B3A8, 0x2D8D24C0}, map(kBones_grosk),
        {WORLDS("13VARN1.bfa"), 0xFC3884AC, 0xB5E9F80A, 0}, {WORLDS("13VARN1.bfa"), 0xF7C09988, 0xA2399431, 0}, kNone,
        0, 0),
    row("seradel", "Seradel", {WORLDS("00HALV1.bfa"), 0x1F042846, 0xAE864136, 0xDF80247E}, map(kBones_seradel_elf),
        kElvenBlade, kNone, kNone, 0, 0),
    row("vaxarath", "Vaxarath", {WORLDS("00HALV1.bfa"), 0x33B93016, 0xCD95CCEE, 0x1748140C}, map(kBones_vaxarath),
        {WORLDS("00HALV1.bfa"), 0xAD71B240, 0xB4F6DCDD, 1}, kNone, kNone, 1, 1),
    row("grak", "Berserker", {WORLDS("14THIC2.bfa"), 0x0FEDC9FA, 0x97E4B3C4, 0xDDF43A28}, map(kBones_grak), kOrcAxe,
        kNone, kNone, 1, 0),
    row("corvath", "Corvath", {WORLDS("21OBSI2.bfa"), 0x8F3B37CA, 0x56D8D87C, 0xEF4942FD}, map(kBones_corvath),
        {WORLDS("21OBSI2.bfa"), 0x30028EA4, 0xAEBFF748, 1}, kNone, kNone, 1, 1),
    row("grakcap", "Captain", {WORLDS("18HOLE1.BFA"), 0x99F5D594, 0xE6F0C52B, 0xF5E0EF8E}, map(kBones_grakcap),
        kOrcAxe, kNone, kNone, 0, 0),
    row("troll", "Troll", {WORLDS("04HOLLI1.BFA"), 0x712933FE, 0x29BDD2CA, 0x964E271E}, map(kBones_trolls),
        kTrollClub, kNone, kNone, 1, 0),
    row("elvenwarrior", "Elf", {WORLDS("17TOP1.bfa"), 0x22C529AA, 0xB427C34C, 0x7064A295}, map(kBones_seradel_elf),
        kElvenBlade, kNone, kNone, 0, 0),
    row("nightwarden", "Nightwarden", {WORLDS("01CROW1.bfa"), 0xAEF3DB04, 0x066DCD53, 0xAE89108E},
        map(kBones_nightwarden), {WORLDS("01CROW1.bfa"), 0xC0F2C17C, 0xB798D03A, 1}, kNone, kNone, 1, 0),
    row("orc", "Orc", {WORLDS("00HALV1.bfa"), 0x2D965DE8, 0xA1D1A7E9, 0x3E31996A}, map(kBones_orc),
        {WORLDS("00HALV1.bfa"), 0x075091FC, 0xEC17650C, 1}, kNone, kNone, 1, 0),
    row("brannoc", "Brannoc", {WORLDS("16HARRO1.bfa"), 0x5654A508, 0x817EFC59, 0x4058E474}, map(kBones_brannoc),
        {WORLDS("16HARRO1.bfa"), 0xC0F2C17C, 0xB798D03A, 1}, kNone, kNone, 1, 0),
    row("troll2", "Troll", {WORLDS("14THIC2.bfa"), 0xAC0EA11A, 0x29BDD2CA, 0xF6036F71}, map(kBones_trolls),
        kTrollClub, kNone, kNone, 1, 0),
    row("sylvar", "Sylvar", {WORLDS("14THIC2.bfa"), 0x4B2413DE, 0xF0B6229A, 0x7DED492E}, map(kBones_sylvar),
        kTrollClub, kNone, kNone, 1, 0),
    // The game's playable heroes: native models, no bone map.
    row("caldrin", "Caldrin", {WORLDS("04HOLLI1.bfa"), 0xE9B808FE, 0xDE94124A, 0x66829AC2}, kNative, kNone, kNone,
        kBow, 0, 0),
    row("ithvane", "Ithvane", {WORLDS("04HOLLI1.bfl"), 0x9EDC669E, 0xEE4A9EBA, 0x58C546AD}, kNative,
        {WORLDS("04HOLLI1.bfl"), 0xEF8EBCEC, 0x9126E92A, 1}, kNone, {WORLDS("04HOLLI1.bfl"), 0x0834F2D4, 0x4167DADC, 0},
        0, 0),
    row("borrik", "Borrik", {WORLDS("04HOLLI1.bfg"), 0x71EB3C66, 0xAAE0DF66, 0xF35ADE70}, kNative,
        {WORLDS("04HOLLI1.bfg"), 0x2B9252D0, 0xAB926BE7, 1}, kNone, {WORLDS("04HOLLI1.bfg"), 0xE7EEC090, 0xAB926BE7, 0},
        1, 0),
    row("halvard", "Halvard", {WORLDS("04HOLLI1.bfi"), 0x37EA8A4E, 0x53DFD442, 0xCD25E3B2}, kNative,
        {WORLDS("04HOLLI1.bfi"), 0x13F82514, 0x29636120, 1}, kNone, kBow, 0, 0),
    // Filled by the play-as test switch.
    row("custom", "Custom", {nullptr, 0, 0, 0}, kNative, kNone, kNone, kNone, 0, 0),
};
