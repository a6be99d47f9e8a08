// End to end: a language pack translating one string of the game's main
// menu package with a private-use letter that its glyphs.bin draws. After
// the start-up's mk_lang_init, the kernel's path translation of the package
// answers the translated copy; the game's own load reads it through the
// system library and the kernel's file services into the shared package
// area, the game's string lookup by id finds the translation, and the
// game's font install relocates the copy's font with its new private-use
// range and the letter's record. With the pack gone the same open answers
// the game's own file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bff_builder.h"
#include "font_builder.h"
#include "guest/app/menu_e2e_bench.h"
#include "guest/app/package_area.h"
#include "guest/text/font_table.h"
#include "guest/text/string_tables.h"
#include "guest/xapi/xapi_disk_fixture.h"
#include "lang_pack_test.h"
#include "platform/host_files.h"
#include "runtime/hook_word.h"
#include "window/overlay_canvas.h"

using namespace vavodo_test;
using app::PackageArea;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kPrefix = 0x00300400, kPool = 0x03000000;
constexpr uint32_t kSlot = 5, kSet = 0x00300500;  // a string slot of the image and the set it fills
constexpr uint32_t kPlay = 41, kQuit = 42;         // the strings' ids
constexpr uint32_t kFont = 1;                      // the package's font, its id
constexpr const char* kMainMenu = "\\Device\\CdRom0\\ui\\mainmenu.bff";

class LangEndToEnd : public app_test::MenuBenchOn<XapiDiskTest> {
protected:
    std::vector<std::unique_ptr<FakeFn>> pool_;
    uint32_t next_ = kPool;
    void SetUp() override {
        MenuBenchOn<XapiDiskTest>::SetUp();
        saved_redirect_ = vavodo_hook_get(xbox_path_redirect);
        saved_tr_ = xbox_gfxmenu_tr;
        saved_face_ = xbox_gfxmenu_face;
        saved_rtl_ = xbox_gfxmenu_rtl;
        auto pool = [this](uint32_t address, uint32_t args) -> FakeFn& {
            pool_.push_back(std::make_unique<FakeFn>(address, 0));
            pool_.back()->args(args);
            return *pool_.back();
        };
        pool(0xE6BD0, 2).body([this](const FakeCall& c) {
            g_eax = next_;
            next_ += (c.arg(0) + 0xFFF) & ~0xFFFu;
        });
        pool(0xE6DB0, 0).returns_eax(0x00100000);
        pool(0xE6C90, 1);
        ImagePlanter()
            .cstr(0x17C6B0, "%s\\%s")
            .cstr(kPrefix, "D:")
            .u32(0x1CB8B0, kPrefix)
            .cstr(0x17C6B8, "slots start\n")
            .cstr(0x171088, "slots ready\n")
            .cstr(0x17BC1C, "%s.BFF")
            .cstr(0x17BBFC, "loading %s")
            .cstr(0x17BBCC, "entries %d of %d")
            .cstr(0x17BBA0, "size %d")
            .u32(text::StringSlot::record(kSlot) + text::StringSlot::kSet, kSet)
            .u32(text::StringSlot::record(kSlot) + text::StringSlot::kAreaKind, 3);
        GuestCall(0x000E7230).pops(0).result(Result::None).run();

        // The game's menu package: one string set of slot kSlot and font kFont.
        const Bytes bff = BffBuilder()
                              .add(700, Bytes(64, 7))
                              .add(900, string_set().add(u"Play", kPlay).add(u"Quit", kQuit), kSlot)
                              .add(text::kFontResourceType,
                                   FontBuilder(16, 128, 16).range('A', {{0, 0, 7, 15, 8, 16}}).bytes(), kFont)
                              .bytes();
        std::filesystem::create_directories(game / "ui");
        write_all(game / "ui" / "mainmenu.BFF", std::string(bff.begin(), bff.end()));
    }
    void TearDown() override {
        vavodo_hook_set(xbox_path_redirect, saved_redirect_);
        xbox_gfxmenu_tr = saved_tr_;
        xbox_gfxmenu_face = saved_face_;
        xbox_gfxmenu_rtl = saved_rtl_;
        lang_reset_for_tests();
        MenuBenchOn<XapiDiskTest>::TearDown();
    }

    // The package loaded as the game loads it, and the text of `id` its
    // string slot gives.
    std::u16string load_and_find(uint32_t id) {
        const uint32_t name = heap(16);
        ImagePlanter().cstr(name, "ui\\mainmenu");
        EXPECT_EQ(GuestCall(0x000D3C00).args({name, 3}).pops(0).result(Result::Al).run().eax & 0xFF, 1u);
        EXPECT_EQ(GuestCall(0x0003FB80).args({kSlot}).pops(0).result(Result::Al).run().eax & 0xFF, 1u);
        const uint32_t text = GuestCall(0x0003FB20).ecx(kSet).args({id}).pops(4).result(Result::Eax).run().eax;
        EXPECT_NE(text, 0u);
        return text ? read_wstr(text) : u"";
    }
    // The package's font (loaded) installed by the game's own install: its image.
    uint32_t install_font() {
        for (const app_test::DirectoryEntry& e : walk(3))
            if (e.type == text::kFontResourceType && e.key == kFont) {
                GuestCall(0x0003F180).args({kFont, e.data, 0}).result(Result::Eax).run();
                return e.data;
            }
        ADD_FAILURE() << "no font in the area";
        return 0;
    }
    // The kernel's host path of the package.
    static std::string host_of(const char* path) {
        char16_t wide[600];
        if (!xbox_translate_path(path, wide, 600)) return "(none)";
        return slashes(plat_utf16_to_utf8(wide));
    }

private:
    xbox_path_redirect_fn saved_redirect_ = nullptr;
    // The overlay menu's hooks mk_lang_init sets.
    const char* (*saved_tr_)(const char*) = nullptr;
    const char* saved_face_ = nullptr;
    int saved_rtl_ = 0;
};

TEST_F(LangEndToEnd, TheGamesLoadReadsTheTranslatedCopyAndItsLookupFindsTheTranslation) {
    std::vector<uint8_t> play;
    for (char16_t c : std::u16string(u"Play")) play.push_back(uint8_t(c)), play.push_back(uint8_t(c >> 8));
    char key[16];
    std::snprintf(key, sizeof key, "G%08X", lang_fnv1a(play.data(), play.size()));
    {
        PlantedPack pack("xx");
        pack.game({std::string(key) + "\t" + utf8_of(u"Jouer \uE000")});
        write_all(pack.folder() / "glyphs.bin",
                  GlyphsBin(1).size(16, 1).bitmap(0xE000, 5, 4, std::string(64, '\xC0')).bytes);
        mk_lang_init();
        ASSERT_EQ(vavodo_hook_get(xbox_path_redirect), &redirect_all);
        const std::string copy = host_of(kMainMenu);
        const std::string cache = slashes((pack.folder().parent_path().parent_path() / "lang_cache" / "xx").string());
        EXPECT_EQ(copy.rfind(cache + "/", 0), 0u) << copy;
        EXPECT_EQ(load_and_find(kPlay), u"Jouer \uE000");
        EXPECT_EQ(load_and_find(kQuit), u"Quit");

        // The font: its own range, then the private-use range of one letter.
        const uint32_t image = install_font();
        ASSERT_NE(image, 0u);
        EXPECT_EQ(rd16(image + text::FontImage::kRangeCount), 2u);
        const uint32_t ranges = rd32(image + text::FontImage::kRanges);
        EXPECT_GT(ranges, image) << "relocated";
        const uint32_t own = ranges, added = ranges + text::FontRange::kBytes;
        EXPECT_EQ(rd32(own + text::FontRange::kFirst), uint32_t{'A'});
        EXPECT_EQ(rd32(added + text::FontRange::kFirst), 0xE000u);
        EXPECT_EQ(rd32(added + text::FontRange::kCount), 1u);
        const uint32_t letter = rd32(added + text::FontRange::kGlyphs);
        EXPECT_GT(letter, image) << "relocated";
        using G = text::Glyph;
        EXPECT_EQ(rd32(letter + G::kLeft), 0u);
        EXPECT_EQ(rd32(letter + G::kTop), 16u) << "below the font's own texture";
        EXPECT_EQ(rd32(letter + G::kRight), 3u);
        EXPECT_EQ(rd32(letter + G::kBottom), 31u);
        EXPECT_EQ(rd16(letter + G::kAdvance), 5u);
        EXPECT_EQ(rd32(rd32(own + text::FontRange::kGlyphs) + G::kRight), 7u) << "the font's own letter kept";
    }
    // The pack removed: the game's own file.
    lang_reset_for_tests();
    EXPECT_EQ(host_of(kMainMenu), slashes((game / "ui" / "mainmenu.bff").string()));
    EXPECT_EQ(load_and_find(kPlay), u"Play");
}

}  // namespace VAVODO_TEST_FILE
