// Pictures and the shield mesh patched in guest memory: the results
// portrait of hero 4, the ammo icons of players 2 to 4, the co-op page
// background and the shield orc's shield.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "heroes_test.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/guest_pictures.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/heroes/hud_ammo.h"
#include "mods/heroes/pack_files.h"
#include "mods/heroes/pictures.h"
#include "mods/heroes/res_override.h"
#include "mods/heroes/upgrade_pictures.h"
#include "pack_fixture.h"
#include "runtime/protection_shadow.h"
#include "runtime/vavodo.h"
#include "support/log_lines.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Plants pictures, level packs and shield vertices in a test game tree and in guest RAM, calls the
// hero mod on them, and checks the guest bytes, the log lines and the state variables it leaves. A
// common base fixture zeroes what a test planted, so a memory search in a later test does not meet
// it. The results picture tests share s_endlvl_g, s_end_loaded, s_end_shown and s_end_mem: a test
// sets s_end_loaded to -1, as after the game's own file was served, before asking for a picture to
// be shown. The ammo icon and menu background tests read packs from files and check a caller's
// pixel buffer, and the shield tests search guest RAM for a vertex signature.
constexpr uint32_t kPicture = 350;
// For 512 x 256 = 131072 pixels this is half a byte a pixel, so the payload size is passed to
// picture() apart from the width and height instead of being worked out from them.
constexpr uint32_t kPictureBytes = 65536;

// A picture resource: width and height at +4 and +8, `bytes` of pixels
// after the 128-byte header, pixel word i = `seed` + i.
Bytes picture(uint32_t w, uint32_t h, uint32_t bytes, uint32_t seed) {
    // Zero-filled first, because the loop below writes whole words alone: with 65535 bytes it
    // stops after 16383 words and the last three bytes stay 0.
    Bytes b(128 + bytes, 0);
    put32(b, 4, w);
    put32(b, 8, h);
    for (uint32_t i = 0; i + 4 <= bytes; i += 4) put32(b, 128 + i, seed + i / 4);
    return b;
}
// The resource must hold at least its 128-byte header; what is left is what the game would have in
// memory and what endlvl_pic writes out.
Bytes pixels_of(const Bytes& resource) { return Bytes(resource.begin() + 128, resource.end()); }
// Eight upper-case digits with leading zeros, the form in which the expected log lines give a
// guest address.
std::string hex8(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

class GuestPictures : public HeroesTest {
protected:
    // Runs before the base class tears down, while guest memory can still be written. Zeroing
    // matters because the code under test searches memory by content: a picture or signature left
    // behind could be found by the next test.
    void TearDown() override {
        for (const auto& [at, bytes] : planted_) vavodo_fill(at, 0, bytes);
        HeroesTest::TearDown();
    }
    // Bytes put at a chosen guest address, cleared after the test.
    void plant(uint32_t at, const Bytes& bytes) {
        vavodo_copy_in(at, bytes.data(), static_cast<uint32_t>(bytes.size()));
        // Just the address and length are kept, so later changes to the bytes by the code under
        // test do not matter for the clean-up.
        planted_.push_back({at, static_cast<uint32_t>(bytes.size())});
    }
    Bytes guest_bytes(uint32_t at, uint32_t n) const {
        Bytes b(n);
        vavodo_copy_out(b.data(), at, n);
        return b;
    }

private:
    std::vector<std::pair<uint32_t, uint32_t>> planted_;
};

// --- the results picture ------------------------------------------------------------

class ResultsPicture : public GuestPictures {
protected:
    // The game's UI\endlvl.BFF with its key-3 picture of `w` x `h`.
    Bytes game_endlvl(uint32_t w = 512, uint32_t h = 256, uint32_t seed = 0x51000000u) {
        // The type 300 entry shares key 3 with the picture, so a lookup by key alone would pick
        // the wrong resource. The payload stays at 65536 bytes whatever size the header claims,
        // which lets a test spoil the header alone.
        const Bytes pic = picture(w, h, kPictureBytes, seed);
        PackBuilder().add(300, 3, Bytes(64, 1)).add(kPicture, 3, pic).write(game / "UI" / "endlvl.BFF");
        return pixels_of(pic);
    }
    // The picture as the game loaded it: 128-aligned in a block of guest RAM.
    uint32_t load_in_memory(const Bytes& pixels, uint32_t offset = 0x380) {
        // The block has room for the 0x10000 bytes of pixels at either offset in use, 0x380 or
        // 0x1000, both multiples of 128. No header is planted: the search has to recognise the
        // pixels themselves.
        const uint32_t block = guest_ram(0x20000);
        plant(block + offset, pixels);
        return block + offset;
    }
};

// The log line marks a change of skin, not a call. Skin 7 is past the last one with a picture here
// and counts as the hero's own, -1, the same as null or an unknown name.
TEST_F(ResultsPicture, TheGuestSkinIsSkinsZeroToSixAndEachChangeIsLogged) {
    struct Case {
        const char* key;
        int32_t skin;
        bool logged;
    };
    // Named strings, because the table below keeps their c_str() pointers until the loop ends.
    const std::string k2 = mk_heroes_guest_name(2), k6 = mk_heroes_guest_name(6), k7 = mk_heroes_guest_name(7);
    // The rows run in order on one state: the second k2 is silent because the first set 2, and
    // null and "nobody" are silent because k7 already brought the value to -1.
    const Case cases[] = {
        {k2.c_str(), 2, true},  {k2.c_str(), 2, false},  // no change
        {k6.c_str(), 6, true},  {k7.c_str(), -1, true}, {nullptr, -1, false}, {"nobody", -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key ? c.key : "null");
        LogLines log;
        mk_heroes_endlvl_guest(c.key);
        EXPECT_EQ(s_endlvl_g, c.skin);
        const std::string line = "[HEROES] co-op: the results screen's hero 4 picture at the level's end: ";
        EXPECT_EQ(count_of(log.text(), line), c.logged ? 1u : 0u) << log.text();
        if (c.logged) {
            EXPECT_TRUE(log.has(line + (c.skin >= 0 ? c.key : "(his own)") + "\n")) << log.text();
        }
    }
}

// Skin -1 reads the game's file directly. The header must say exactly 512 x 256 and the entry must
// hold the full payload, and with several key-3 pictures the last one wins; anything else, a null
// buffer or an absent file gives 0.
TEST_F(ResultsPicture, HalvardsOwnComesFromTheGamesFileAndItsLastPictureOfKeyThree) {
    const Bytes first = game_endlvl();
    Bytes out(kPictureBytes, 0xEE);
    ASSERT_EQ(endlvl_pic(-1, out.data()), 1);
    EXPECT_EQ(out, first);
    // Two key-3 pictures: the last entry's; one byte short of its 65664: none.
    const Bytes later = picture(512, 256, kPictureBytes, 0x77000000u);
    PackBuilder().add(kPicture, 3, picture(512, 256, kPictureBytes, 1)).add(kPicture, 3, later)
        .write(game / "UI" / "endlvl.BFF");
    ASSERT_EQ(endlvl_pic(-1, out.data()), 1);
    EXPECT_EQ(out, pixels_of(later));
    struct Case {
        const char* what;
        uint32_t w, h, bytes;
        int ok;
    };
    // With the picture at 0x100, a whole one ends at 0x100 + 128 + 65536; the 65535 row ends the
    // file one byte before that, and the last two rows have enough bytes but a wrong header.
    const Case cases[] = {
        {"512 x 256, 65536 bytes", 512, 256, kPictureBytes, 1},
        {"65535 bytes", 512, 256, kPictureBytes - 1, 0},
        {"256 x 256", 256, 256, kPictureBytes, 0},
        {"512 x 255", 512, 255, kPictureBytes, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The table first, so that the file ends with the picture's bytes.
        const Bytes pack = PackBuilder().add(kPicture, 3, picture(c.w, c.h, c.bytes, 9), 0x100).table_at(0x40).bytes();
        write_bytes(game / "UI" / "endlvl.BFF", pack);
        EXPECT_EQ(endlvl_pic(-1, out.data()), c.ok);
    }
    EXPECT_EQ(endlvl_pic(-1, nullptr), 0);
    std::filesystem::remove(game / "UI" / "endlvl.BFF");
    EXPECT_EQ(endlvl_pic(-1, out.data()), 0);
}

// The four values are arbitrary but distinct from the resting ones, so a variable that was reset
// instead of restored shows up. The call's own result is left unchecked.
TEST_F(ResultsPicture, ASkinsPictureAsksThePictureRedirectWithTheStateKept) {
    game_endlvl();
    s_endlvl_g = 4;
    s_end_loaded = 1;
    s_end_shown = 5;
    s_end_mem = 0x12345;
    Bytes out(kPictureBytes, 0);
    endlvl_pic(3, out.data());
    EXPECT_EQ(s_endlvl_g, 4);
    EXPECT_EQ(s_end_loaded, 1);
    EXPECT_EQ(s_end_shown, 5);
    EXPECT_EQ(s_end_mem, 0x12345);
}

TEST_F(ResultsPicture, TheLoadedPictureIsFoundOnceAndTheSameSkinAgainDoesNothing) {
    const Bytes own = game_endlvl();
    // A block below with the first word alone does not stop the search.
    const uint32_t decoy = guest_ram(0x1000);
    plant(decoy, Bytes(own.begin(), own.begin() + 4));
    const uint32_t at = load_in_memory(own);
    // The decoy tests the search only if it lies below the picture, where an ascending search
    // meets its matching first word before the real one.
    ASSERT_LT(decoy, at);
    s_end_loaded = -1;  // the game's own file was served
    {
        LogLines log;
        mk_heroes_endlvl_show(nullptr);
        EXPECT_TRUE(log.has("[HEROES] results picture of hero 4 at " + hex8(at) + " (halvard's)\n"))
            << log.text();
    }
    EXPECT_EQ(static_cast<uint32_t>(s_end_mem), at);
    EXPECT_EQ(s_end_shown, -1);
    EXPECT_EQ(guest_bytes(at, kPictureBytes), own);
    // Shown already: no search, no copy, no line.
    std::filesystem::remove(game / "UI" / "endlvl.BFF");
    LogLines log;
    mk_heroes_endlvl_show("nobody");
    mk_heroes_endlvl_show(mk_heroes_guest_name(8));  // skins past 6 are his own
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(static_cast<uint32_t>(s_end_mem), at);
}

// A page of guest RAM read-only as the game may leave it, made writable
// again when the test ends.
class ReadOnlyPage {
public:
    // `page` must be the start of a 0x1000-byte page. The destructor sets read and write rather
    // than the earlier protection, so the guard suits pages that were writable before.
    explicit ReadOnlyPage(uint32_t page) : page_(page) { xbox_protect_range(page_, 0x1000, PLAT_PROT_READ); }
    ~ReadOnlyPage() { xbox_protect_range(page_, 0x1000, PLAT_PROT_RW); }
    // A copy would make the page writable again when it died, while the test still relied on it
    // being read-only.
    ReadOnlyPage(const ReadOnlyPage&) = delete;
    ReadOnlyPage& operator=(const ReadOnlyPage&) = delete;

private:
    uint32_t page_;
};

// The picture blocks of the results file the hero cache built.
Bytes built_picture(const std::filesystem::path& program) {
    // Looks through the cache tree for the results file, since the folder it is built in is not
    // fixed here. A negative offset means no such picture and the walk goes on; the result is
    // empty if none is found, which the caller's size check catches.
    for (const auto& e : std::filesystem::recursive_directory_iterator(program / "heroes")) {
        if (e.path().filename() != "endlvl.BFF") continue;
        const std::string text = read_all(e.path());
        const Bytes file(text.begin(), text.end());
        const int64_t at = upg_picture_at(file.data(), file.size(), 1);
        if (at >= 0) return Bytes(file.begin() + at + 128, file.begin() + at + 128 + kPictureBytes);
    }
    return {};
}

// The replacement has to write through a read-only page and leave the protection as it was. The
// expected pixels come from the file the hero cache wrote to disk, so the test compares guest
// memory with the built file and not with a second call of the code under test.
TEST_F(ResultsPicture, ASkinsPictureIsCopiedOverTheLoadedOneWithThePageProtectionPutBack) {
    // Co-op: grosk's picture is built from his still in stills2.BFF.
    set_coop_mode(3);
    Bytes still(128 + 640 * 448 * 4, 0x40);
    put32(still, 4, 640);
    put32(still, 8, 448);
    PackBuilder().add(kPicture, 5, still, 0x1000).write(game / "UI" / "stills2.BFF");
    const Bytes own = game_endlvl();
    const uint32_t at = load_in_memory(own);
    // Rounding down at + 0x5000 gives a page starting between 0x4001 and 0x5000 bytes into the
    // picture. That page and both its neighbours therefore lie wholly inside the 0x10000 bytes,
    // and the copy must cross all three.
    const uint32_t page = (at + 0x5000) & ~0xFFFu;
    // Its destructor runs at the end of the test body, before TearDown zeroes the planted picture,
    // so the page is writable by then.
    const ReadOnlyPage read_only(page);
    s_end_loaded = -1;
    const std::string grosk = mk_heroes_guest_name(3);
    {
        LogLines log;
        mk_heroes_endlvl_show(grosk.c_str());
        // Two lines from one call: the place is first found by the pixels of the picture that was
        // loaded, halvard's, and then grosk's is copied over it.
        EXPECT_TRUE(log.has("[HEROES] results picture of hero 4 at " + hex8(at) + " (halvard's)\n")) << log.text();
        EXPECT_TRUE(log.has("[HEROES] results picture of hero 4 now " + grosk + "'s\n")) << log.text();
    }
    const Bytes made = built_picture(program);
    ASSERT_EQ(made.size(), kPictureBytes);
    EXPECT_NE(made, own) << "his portrait painted in";
    EXPECT_EQ(guest_bytes(at, kPictureBytes), made);
    EXPECT_EQ(xbox_query_protect(page), PLAT_PROT_READ);
    EXPECT_EQ(xbox_query_protect(page - 0x1000), PLAT_PROT_RW);
    EXPECT_EQ(xbox_query_protect(page + 0x1000), PLAT_PROT_RW);
    EXPECT_EQ(s_end_shown, 3);
    EXPECT_EQ(s_end_loaded, -1) << "the picture redirect's state kept";
    EXPECT_EQ(s_endlvl_g, -1);
    // The same skin again: nothing to do.
    {
        LogLines log;
        mk_heroes_endlvl_show(grosk.c_str());
        EXPECT_EQ(log.text(), "");
    }
    // Halvard's own back.
    LogLines log;
    // The place now holds grosk's pixels, so going back relies on the address kept from the first
    // call; the own pixels come from the game's file again.
    mk_heroes_endlvl_show(nullptr);
    EXPECT_TRUE(log.has("[HEROES] results picture of hero 4 now halvard's\n")) << log.text();
    EXPECT_EQ(guest_bytes(at, kPictureBytes), own);
    EXPECT_EQ(xbox_query_protect(page), PLAT_PROT_READ);
}

// Co-op mode is not set here, unlike in the test before, and so no picture is built for the skin.
// The game's own picture must not be passed off as the skin's: the failure is logged, and memory
// and s_end_shown stay as they were.
TEST_F(ResultsPicture, ASkinsPictureThatCannotBeMadeIsNamedAndMemoryKept) {
    // The picture redirect answers the game's file for no skin here.
    const Bytes own = game_endlvl();
    const uint32_t at = load_in_memory(own);
    s_end_loaded = -1;
    // Finds the place first, so that the log of the second call holds the failure and not the
    // search.
    mk_heroes_endlvl_show(nullptr);
    const std::string key = mk_heroes_guest_name(3);
    LogLines log;
    mk_heroes_endlvl_show(key.c_str());
    EXPECT_TRUE(log.has("[HEROES] results picture: " + key + "'s could not be made\n")) << log.text();
    EXPECT_EQ(guest_bytes(at, kPictureBytes), own);
    EXPECT_EQ(s_end_shown, -1);
    EXPECT_EQ(s_end_loaded, -1);
}

// After a failure s_end_loaded becomes -2, and the second call is silent because of it: neither
// the file nor memory is tried again on each call.
TEST_F(ResultsPicture, NoPictureInTheFileOrInMemoryGivesUpUntilTheNextResultsScreen) {
    struct Case {
        const char* what;
        uint32_t w;
        bool in_memory;
        const char* line;
    };
    const Case cases[] = {
        {"a 256 x 256 picture", 256, true, "[HEROES] results picture: the one read not found in its file\n"},
        {"not loaded", 512, false, "[HEROES] results picture: not found in memory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case's picture stays planted during the second, so the seeds differ:
        // 0x52000100 and 0x52000200. From word 256 on the old picture repeats the new one's
        // opening words, but it ends 256 words short of a whole match.
        const Bytes own = game_endlvl(c.w, 256, 0x52000000u + c.w);
        if (c.in_memory) load_in_memory(own);
        s_end_loaded = -1;
        // Neither a skin nor -1, so the request for the hero's own picture cannot pass as already
        // shown.
        s_end_shown = -2;
        {
            LogLines log;
            mk_heroes_endlvl_show(nullptr);
            EXPECT_TRUE(log.has(c.line)) << log.text();
        }
        EXPECT_EQ(s_end_loaded, -2);
        EXPECT_EQ(s_end_mem, 0);
        LogLines log;
        mk_heroes_endlvl_show(nullptr);
        EXPECT_EQ(log.text(), "");
    }
}

// The picture is in the file and in memory, so without the switch this call would find and log it;
// s_end_mem staying 0 shows that no search was made.
TEST_F(ResultsPicture, TheSwitchLeavesTheResultsPictureAlone) {
    const Bytes own = game_endlvl();
    load_in_memory(own);
    s_end_loaded = -1;
    set_switch("MK_NOENDLVLSWAP", "1");
    LogLines log;
    mk_heroes_endlvl_show(nullptr);
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(s_end_mem, 0);
}

// Asking for the skin already shown is normally a no-op, but the remembered place is checked
// first. Zeroing one word is enough to spoil it, as the first pixel word is 0x51000000, and the
// rest of the old copy must not match.
TEST_F(ResultsPicture, APlaceThatNoLongerHoldsThePictureIsSearchedAgain) {
    const Bytes own = game_endlvl();
    const uint32_t first = load_in_memory(own);
    s_end_loaded = -1;
    mk_heroes_endlvl_show(nullptr);
    ASSERT_EQ(static_cast<uint32_t>(s_end_mem), first);
    // The game loads its results file again elsewhere.
    wr32(first, 0);
    const uint32_t second = load_in_memory(own, 0x1000);
    LogLines log;
    mk_heroes_endlvl_show(nullptr);
    EXPECT_TRUE(log.has("[HEROES] results picture of hero 4 at " + hex8(second) + " (halvard's)\n"))
        << log.text();
    EXPECT_EQ(static_cast<uint32_t>(s_end_mem), second);
}

// --- the ammo icons -----------------------------------------------------------------

// A counter picture whose pixel words name the variant and the key.
uint32_t icon_pixel(uint32_t variant, uint32_t key, uint32_t i) { return variant << 24 | key << 16 | i; }
// The words tell which counter was read: variant 2, key 13, word 5 is 0x020D0005. Words that would
// pass `bytes` are not written, so a counter can be made one byte short.
Bytes counter(uint32_t variant, uint32_t key, size_t bytes = kCounterBytes) {
    Bytes b(bytes, 0);
    put32(b, 4, kCounterWidth);
    put32(b, 8, kCounterHeight);
    for (uint32_t i = 0; 128 + 4 * i + 4 <= bytes; i++) put32(b, 128 + 4 * i, icon_pixel(variant, key, i));
    return b;
}

// Holds four level pack variants, each with a key-6 and a key-13 counter, and a guest texture
// standing for the HUD's. The code under test has to match the texture against the current hero's
// variant to learn the key, then take that key's counter from the variant of the skin asked for.
class AmmoIcons : public GuestPictures {
protected:
    void SetUp() override {
        GuestPictures::SetUp();
        for (uint32_t v = 1; v <= 4; v++) level(v);
        texture_ = guest_ram(0x8000);
        wr8(0x004AB69D, 1);  // the current hero: Caldrin (.bfa)
    }
    // Indexed by the hero byte, which runs from 1 to 4 here; entry 0 just fills the place.
    static constexpr const char* kExt[5] = {"", ".bfa", ".bfl", ".bfg", ".bfi"};
    // The level pack variant of hero byte `v` with both counters.
    void level(uint32_t v, uint32_t key6_bytes = kCounterBytes) const {
        // The type 300 entry shares key 6 as a decoy. The key-13 counter starts right behind the
        // key-6 one, so reading a short key-6 counter past its end would pick up the next
        // resource's bytes.
        PackBuilder()
            .add(300, 6, Bytes(64, 7))
            .add(kCounterType, 6, counter(v, 6, key6_bytes), 0x1000)
            .add(kCounterType, 13, counter(v, 13), 0x1000 + key6_bytes)
            .write(game / "worlds" / (std::string("04HOLLI1") + kExt[v]));
    }
    // The HUD texture shows the first 256 bytes of variant v's counter `key`.
    void texture_shows(uint32_t v, uint32_t key) const {
        // 64 words are 256 bytes. Variant 0 with key 0 gives the plain words 0 to 63, which match
        // no counter.
        for (uint32_t i = 0; i < 64; i++) wr32(texture_ + 4 * i, icon_pixel(v, key, i));
    }
    static int skin(const char* key) { return skin_by_name(key); }
    std::string host(uint32_t v) const {
        char out[600];
        EXPECT_EQ(mk_host_path((std::string("\\Device\\CdRom0\\worlds\\04HOLLI1") + kExt[v]).c_str(), out, sizeof out),
                  1);
        return out;
    }
    // The fill value shows whether a refused call wrote to the buffer.
    std::vector<uint32_t> icon_ = std::vector<uint32_t>(8192, 0xDEADBEEFu);
    uint32_t texture_ = 0;
};

// The texture is compared with the counters of the hero being played, not with Ithvane's own:
// while the hero byte is 1, variant 2's key 13 on the texture is not recognised and key 6 is used.
// Once the byte is 2, the same texture selects key 13.
TEST_F(AmmoIcons, IthvanesRowIsReadFromHisVariantUnpatchedAndTheTextureNamesTheKey) {
    const int ithvane = skin("ithvane");
    // A HUD ammo picture under his key is not his: his row is no extra skin.
    char path[kHudAmmoPathChars];
    ASSERT_GT(hudammo_path(ithvane, path), 0);
    write_bytes(path, bmp_file(64, 128, std::vector<uint32_t>(64 * 128, 0xFF102030u)));
    texture_shows(1, 13);
    {
        LogLines log;
        ASSERT_EQ(ammo_pixels_for(3, ithvane, texture_, icon_.data()), 1);
        // The two numbers at the end say whether the key-6 and the key-13 counter were found, in
        // that order.
        EXPECT_TRUE(log.has("[HEROES] co-op: player 3's ammo icons (ithvane) from " + host(2) + ": 1 1\n"))
            << log.text();
    }
    EXPECT_EQ(icon_[0], icon_pixel(2, 13, 0));
    EXPECT_EQ(icon_[8191], icon_pixel(2, 13, 8191));
    // Key 6 on the texture: picture 0; neither key: picture 0 as well.
    struct Case {
        const char* what;
        uint32_t variant, key, picture_key;
    };
    const Case cases[] = {
        {"key 6", 1, 6, 6},
        {"key 13", 1, 13, 13},
        {"another hero's key 13", 2, 13, 6},
        {"nothing", 0, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        texture_shows(c.variant, c.key);
        LogLines log;
        ASSERT_EQ(ammo_pixels_for(3, ithvane, texture_, icon_.data()), 1);
        EXPECT_EQ(icon_[5], icon_pixel(2, c.picture_key, 5));
        EXPECT_EQ(count_of(log.text(), "ammo icons"), 0u) << "read once per skin";
    }
    // The current hero's variant tells the texture: Ithvane plays, his key 13.
    wr8(0x004AB69D, 2);
    texture_shows(2, 13);
    ASSERT_EQ(ammo_pixels_for(3, ithvane, texture_, icon_.data()), 1);
    EXPECT_EQ(icon_[5], icon_pixel(2, 13, 5));
}

// The four retail heroes read their own variants. Grosk, an extra skin, reads the first variant,
// and his HUD ammo picture is painted in once its file exists.
TEST_F(AmmoIcons, RetailRowsTakeTheirHeroesVariantAndSkinsThePatchedFirstOne) {
    struct Case {
        const char* key;
        uint32_t variant;
    };
    const Case cases[] = {{"caldrin", 1}, {"ithvane", 2}, {"borrik", 3}, {"halvard", 4}, {"grosk", 1}};
    texture_shows(1, 6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_EQ(ammo_pixels_for(2, skin(c.key), texture_, icon_.data()), 1);
        EXPECT_EQ(icon_[77], icon_pixel(c.variant, 6, 77));
    }
    // A skin with a HUD ammo picture of its own: the patched copy's counter.
    const int grosk = skin("grosk");
    char path[kHudAmmoPathChars];
    ASSERT_GT(hudammo_path(grosk, path), 0);
    write_bytes(path, bmp_file(64, 128, std::vector<uint32_t>(64 * 128, 0xFF102030u)));
    // The loop asked for grosk as player 2 before the picture file was written; this request for
    // player 4 must take the new file into account.
    ASSERT_EQ(ammo_pixels_for(4, grosk, texture_, icon_.data()), 1);
    EXPECT_EQ(icon_[0], 0xFF102030u) << "a corner, outside the game's ring";
}

TEST_F(AmmoIcons, ACounterMustSpanAWholePicture) {
    const uint32_t sizes[] = {kCounterBytes - 1, kCounterBytes};
    texture_shows(1, 6);
    for (uint32_t size : sizes) {
        SCOPED_TRACE(size);
        level(1, size);
        // Icons are read once per skin, so without the reset the second size would be answered
        // from the first one's result.
        guest_pictures_reset_for_tests();
        LogLines log;
        EXPECT_EQ(ammo_pixels_for(2, skin("caldrin"), texture_, icon_.data()), size == kCounterBytes ? 1 : 0);
        // The short key-6 counter is reported as 0 while key 13 still counts as 1. The call fails
        // all the same, because the texture shows key 6.
        EXPECT_TRUE(log.has(": " + std::to_string(size == kCounterBytes ? 1 : 0) + " 1\n")) << log.text();
    }
}

// Players 2 to 4 are the valid range, so 1 and 5 test both sides of it. A refused call must leave
// the caller's buffer untouched.
TEST_F(AmmoIcons, NoIconWithoutASkinWithTheSwitchOrForAnotherPlayer) {
    texture_shows(1, 6);
    EXPECT_EQ(ammo_pixels_for(2, -1, texture_, icon_.data()), 0);
    EXPECT_EQ(ammo_pixels_for(1, skin("ithvane"), texture_, icon_.data()), 0);
    EXPECT_EQ(ammo_pixels_for(5, skin("ithvane"), texture_, icon_.data()), 0);
    EXPECT_EQ(icon_[0], 0xDEADBEEFu);
    set_switch("MK_COOP_NOAMMOICON", "1");
    EXPECT_EQ(ammo_pixels_for(2, skin("ithvane"), texture_, icon_.data()), 0);
    EXPECT_EQ(icon_[0], 0xDEADBEEFu);
}

// The index of mk_coop_px_ammo_pixels is 1 for player 3 and 2 for player 4, reading s_px_skin[0]
// and s_px_skin[1]; 0 and 3 are refused, and so is a skin of -1. Player 2's skin is s_playas,
// which counts while s_coop_skin is set.
TEST_F(AmmoIcons, PlayerTwosSkinCountsWhileTheCoopSkinBuildIsOnAndPlayersThreeAndFoursAlways) {
    texture_shows(1, 6);
    s_playas = skin("borrik");
    s_coop_skin = 0;
    EXPECT_EQ(mk_coop_p2_ammo_pixels(texture_, icon_.data()), 0);
    s_coop_skin = 1;
    ASSERT_EQ(mk_coop_p2_ammo_pixels(texture_, icon_.data()), 1);
    EXPECT_EQ(icon_[1], icon_pixel(3, 6, 1));
    s_px_skin[0] = skin("halvard");
    s_px_skin[1] = skin("ithvane");
    ASSERT_EQ(mk_coop_px_ammo_pixels(1, texture_, icon_.data()), 1);
    EXPECT_EQ(icon_[1], icon_pixel(4, 6, 1));
    ASSERT_EQ(mk_coop_px_ammo_pixels(2, texture_, icon_.data()), 1);
    EXPECT_EQ(icon_[1], icon_pixel(2, 6, 1));
    EXPECT_EQ(mk_coop_px_ammo_pixels(0, texture_, icon_.data()), 0);
    EXPECT_EQ(mk_coop_px_ammo_pixels(3, texture_, icon_.data()), 0);
    s_px_skin[0] = -1;
    EXPECT_EQ(mk_coop_px_ammo_pixels(1, texture_, icon_.data()), 0);
}

// --- the co-op page background ------------------------------------------------------

class MenuBackground : public GuestPictures {
protected:
    // UI\stills3.BFF with a key-2 still of `w` x `h` in one colour.
    void stills3(uint32_t colour, uint32_t w = 640, uint32_t h = 448, uint32_t bytes = 640 * 448 * 4) const {
        // Two key-2 stills go into the pack and the last must be used: the first has a good header
        // but just 16 bytes of pixels, so taking it would fail.
        Bytes still(128 + bytes, 0);
        put32(still, 4, w);
        put32(still, 8, h);
        for (uint32_t i = 0; i + 4 <= bytes; i += 4) put32(still, 128 + i, colour);
        // The table first, so that the file ends with the still's bytes.
        PackBuilder()
            .add(kPicture, 2, picture(640, 448, 16, 0), 0x100)
            .add(kPicture, 2, still, 0x200)
            .table_at(0x40)
            .write(game / "UI" / "stills3.BFF");
    }
    std::vector<uint32_t> out_ = std::vector<uint32_t>(512 * 256, 0x12345678u);
};

// One flat colour removes the resampling from the sum, leaving the light, the opaque alpha and the
// swizzled order to be checked at the corners.
TEST_F(MenuBackground, TheStillIsResampledBrightenedLeftToRightOpaqueAndSwizzled) {
    stills3(0x40C8640Au);  // alpha 0x40 dropped; red 200, green 100, blue 10
    ASSERT_EQ(mk_coop_menu_bg_pixels(out_.data()), 1);
    struct Case {
        uint32_t x, y, pixel;
    };
    // Light depends on the column alone, so both rows give the same pixel. Channels are cut, not
    // rounded: blue 10 at 0.45 is 4.5 and becomes 4.
    const Case cases[] = {
        {0, 0, 0xFF5A2D04u},      // x 0.45: 90, 45, 4
        {511, 255, 0xFF783C06u},  // x 0.6: 120, 60, 6
        {511, 0, 0xFF783C06u},
        {0, 255, 0xFF5A2D04u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(out_[swizzled(c.x, c.y, 512, 256)], c.pixel) << c.x << " " << c.y;
    for (uint32_t p : out_) ASSERT_EQ(p >> 24, 0xFFu);
}

TEST_F(MenuBackground, EachPixelSamplesTheStillBetweenItsNeighbours) {
    // Red the column, green the row, blue both: every sample differs.
    std::vector<uint32_t> still(640 * 448);
    Bytes res(128 + 640 * 448 * 4, 0);
    put32(res, 4, 640);
    put32(res, 8, 448);
    for (uint32_t y = 0; y < 448; y++)
        for (uint32_t x = 0; x < 640; x++) {
            // Dividing by 3 and 2 keeps the channels within a byte: the last column gives 639 / 3
            // = 213 and the last row 447 / 2 = 223.
            still[y * 640 + x] = (x / 3) << 16 | (y / 2) << 8 | ((x + y) & 0xFF);
            put32(res, 128 + 4 * (y * 640 + x), 0xFF000000u | still[y * 640 + x]);
        }
    PackBuilder().add(kPicture, 2, res).write(game / "UI" / "stills3.BFF");
    ASSERT_EQ(mk_coop_menu_bg_pixels(out_.data()), 1);
    for (uint32_t x : {0u, 1u, 200u, 510u, 511u})
        for (uint32_t y : {0u, 77u, 255u}) {
            // Pixel centres are mapped onto pixel centres. Column 0 samples at 0.5 * 1.25 - 0.5 =
            // 0.125 and column 511 at 638.875; rows 0 and 255 sample at 0.375 and 446.625, so the
            // samples stay between real neighbours at the edges too.
            const uint32_t c = bilerp(still.data(), 640, 448, (x + 0.5f) * 640 / 512 - 0.5f,
                                      (y + 0.5f) * 448 / 256 - 0.5f);
            const double light = 0.45 + 0.15 * x / 511;
            uint32_t want = 0xFF000000u;
            for (int shift = 16; shift >= 0; shift -= 8)
                want |= static_cast<uint32_t>(((c >> shift) & 0xFF) * light) << shift;
            EXPECT_EQ(out_[swizzled(x, y, 512, 256)], want) << x << " " << y;
        }
}

// The pack's other key-2 still is too short as well, so there is nothing to fall back on. A
// refusal must come before the first pixel is written, and a null buffer is refused too.
TEST_F(MenuBackground, TheStillMustBe640By448WithAllItsPixels) {
    struct Case {
        const char* what;
        uint32_t w, h, bytes;
    };
    const Case cases[] = {
        {"639 wide", 639, 448, 640 * 448 * 4},
        {"449 high", 640, 449, 640 * 448 * 4},
        {"a word short", 640, 448, 640 * 448 * 4 - 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stills3(0xFFFFFFFFu, c.w, c.h, c.bytes);
        EXPECT_EQ(mk_coop_menu_bg_pixels(out_.data()), 0);
        EXPECT_EQ(out_[0], 0x12345678u);
    }
    std::filesystem::remove(game / "UI" / "stills3.BFF");
    EXPECT_EQ(mk_coop_menu_bg_pixels(out_.data()), 0);
    EXPECT_EQ(mk_coop_menu_bg_pixels(nullptr), 0);
}

// --- the shield orc's shield ---------------------------------------------------------

class ShieldCopies : public GuestPictures {
protected:
    // A signature of `n` vertices whose words all differ.
    void signature(int n) {
        // A vertex takes 48 bytes, or 12 words. The whole signature buffer is filled whatever `n`
        // is; the step of 0x100 makes the words differ, as in 0x3F000007 and 0x3F000107, so a
        // misplaced copy cannot compare equal.
        s_shv_n = n;
        for (int i = 0; i < kShieldSigBytes / 4; i++) {
            const uint32_t w = 0x3F000000u + 0x100u * static_cast<uint32_t>(i) + 7;
            std::memcpy(s_shv_sig + 4 * i, &w, 4);
        }
    }
    Bytes sig() const { return Bytes(s_shv_sig, s_shv_sig + 48 * s_shv_n); }
    // The signature with every position on the first vertex's.
    Bytes collapsed() const {
        // Of each later vertex the first 12 bytes, its position, are replaced and the other 36
        // kept. With its vertices in one point no triangle has any area, so nothing of the mesh is
        // drawn.
        Bytes b = sig();
        for (int v = 1; v < s_shv_n; v++) std::memcpy(b.data() + 48 * v, s_shv_sig, 12);
        return b;
    }
    uint32_t copy_in_memory() {
        // 0x124 is a multiple of 4 but not of 8, so a search in coarser steps would miss the copy.
        // Even 64 vertices, 3072 bytes, still fit in the block from there.
        const uint32_t at = guest_ram(0x1000) + 0x124;
        plant(at, sig());
        return at;
    }
};

// A copy needs all 144 bytes of the signature, so the 100-byte piece is neither counted nor
// changed. A repeated request for the same state and level does no work, and showing restores a
// copy only if it still holds exactly what hiding wrote.
TEST_F(ShieldCopies, HiddenByCollapsingEveryVertexOntoTheFirstAndShownAgain) {
    signature(3);
    const uint32_t a = copy_in_memory(), b = copy_in_memory();
    const uint32_t partial = guest_ram(0x1000);
    plant(partial, Bytes(s_shv_sig, s_shv_sig + 100));  // the first two vertices alone
    {
        LogLines log;
        EXPECT_EQ(mk_heroes_shield_show(0, 5), 2);
        EXPECT_TRUE(log.has("[HEROES] the shield orc's shield: 2 copies in memory\n")) << log.text();
    }
    EXPECT_EQ(guest_bytes(a, 144), collapsed());
    EXPECT_EQ(guest_bytes(b, 144), collapsed());
    EXPECT_EQ(guest_bytes(partial, 100), Bytes(s_shv_sig, s_shv_sig + 100));
    // Hidden again: nothing changes, no search.
    wr32(b + 48 + 12, 0xABCD);  // a word outside the positions the game moved
    {
        LogLines log;
        EXPECT_EQ(mk_heroes_shield_show(0, 5), 2);
        EXPECT_EQ(log.text(), "");
    }
    EXPECT_EQ(rd32(b + 48 + 12), 0xABCDu);
    // Shown: the first copy back; the second no longer holds what was
    // written there and is left alone.
    EXPECT_EQ(mk_heroes_shield_show(1, 5), 2);
    EXPECT_EQ(guest_bytes(a, 144), sig());
    EXPECT_EQ(rd32(b + 48), rd32(b));
}

// The second argument tells levels apart: a new value drops the remembered places. Three of the
// five copies are zeroed first, so the result 2 can come only from a new search, and the single
// log line shows that the repeat with level 3 did not search.
TEST_F(ShieldCopies, AtMostFourCopiesAreSearchedAgainForANewLevel) {
    signature(1);
    std::vector<uint32_t> at;
    for (int i = 0; i < 5; i++) at.push_back(copy_in_memory());
    {
        LogLines log;
        EXPECT_EQ(mk_heroes_shield_show(1, 2), 4);
        EXPECT_TRUE(log.has("[HEROES] the shield orc's shield: 4 copies in memory\n")) << log.text();
    }
    for (int i = 2; i < 5; i++) vavodo_fill(at[i], 0, 48);
    LogLines log;
    EXPECT_EQ(mk_heroes_shield_show(1, 3), 2);
    EXPECT_EQ(mk_heroes_shield_show(1, 3), 2);
    EXPECT_EQ(count_of(log.text(), "[HEROES] the shield orc's shield: 2 copies in memory\n"), 1u) << log.text();
}

// Vertex counts outside 1 to 64 are refused before any search. The largest signature is 64 * 48 =
// 0xC00 bytes, so its last possible place is 0x84000000 - 0xC00 = 0x83FFF400; a search bound one
// step too low would miss it.
TEST_F(ShieldCopies, ASignatureOfOneToSixtyFourVerticesAndTheLastPlaceBelowTheWindowsEnd) {
    for (int n : {0, 65, -1}) {
        s_shv_n = n;
        EXPECT_EQ(mk_heroes_shield_show(0, 1), 0) << n;
    }
    signature(64);
    const uint32_t size = 64 * 48;
    const uint32_t last = 0x84000000u - size;
    plant(last, sig());
    LogLines log;
    EXPECT_EQ(mk_heroes_shield_show(0, 1), 1);
    EXPECT_TRUE(log.has("[HEROES] the shield orc's shield: 1 copy in memory\n")) << log.text();
    EXPECT_EQ(guest_bytes(last, size), collapsed());
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
