// The texture cache: check epochs, dynamic pages, GPU-written memory, the
// observer, recolour and dumps, pairing with high-resolution pictures,
// replacement of entries and the lookup cache.
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_files.h"
#include "texture_test_util.h"

namespace VAVODO_TEST_FILE {

using texc_test::g_now_ms;
using texc_test::TexCache;

// Page number 0x200 is a multiple of four, so on this page the staggered check of swizzled
// textures falls due at texture frames 4, 8 and so on. Several frame numbers below rely on that.
constexpr uint32_t kTex = 0x00200000u;

// The pack side as tests see it.
struct fake_pack {
    int on = 1, gpu = 1;
    // Given back for whatever key is looked up; -1 stands for no replacement picture.
    int32_t result = 7;
    int lookups = 0;
    // Indices the cache asked to have loaded, in order, so a test can tell a lookup from the
    // request that follows it.
    std::vector<int32_t> requests;
};
// The hooks capture nothing and reach the test's pack through this pointer, so the pack has to
// outlive each texc_get made while its hooks are set.
fake_pack* s_pack;

// Also turns the option on; a test that wants it off has to clear g_ultra_on after this call.
void use_pack(fake_pack* p) {
    s_pack = p;
    g_ultra_on = 1;
    ultra_link_set_fakes_for_tests(
        {[] { return s_pack->on; },
         [](uint32_t, const uint32_t*, uint32_t, uint32_t) {
             s_pack->lookups++;
             return s_pack->result;
         },
         [](int32_t index) { s_pack->requests.push_back(index); }, [] { return s_pack->gpu; }, nullptr, nullptr});
}

// Goes through texc_get, so a call may itself check and decode, and it counts as a use of the
// entry. A refused texture gives 0xDEADBEEF, which no test here writes, so a null pointer fails
// the comparison instead of crashing.
uint32_t first_texel(const tex_record& t) {
    const uint32_t* p = texc_get(t);
    return p ? p[0] : 0xDEADBEEFu;
}

// The counters move one at a time to show which one opens a new check: the changed word stays
// unseen within the run and after a new texture frame, and appears once g_pb_runs goes up.
TEST_F(TexCache, LinearTexturesAreCheckedEveryPushbufferRun) {
    const tex_record t = tex(kTex, 0x12, 4, 4, 16);
    s_texc_frame = 5;
    wr32(kTex, 0x11111111u);
    EXPECT_EQ(first_texel(t), 0x11111111u);
    const uint32_t v = s_texc_last_ver;
    wr32(kTex, 0x22222222u);
    EXPECT_EQ(first_texel(t), 0x11111111u) << "same run: not checked";
    EXPECT_EQ(s_texc_last_ver, v);
    s_texc_frame++;
    EXPECT_EQ(first_texel(t), 0x11111111u) << "texture frames do not check linear textures";
    g_pb_runs++;
    EXPECT_EQ(first_texel(t), 0x22222222u);
    EXPECT_GT(s_texc_last_ver, v);
}

// A check falls due when frame plus page number is a multiple of four. Page 0 is due at frame 4,
// page 1 at 3 and page 2 at 2; page 3 was due at frame 1, before the change, and so waits until 5.
TEST_F(TexCache, SwizzledTexturesOnQuietPagesAreCheckedEveryFourthFrameByPage) {
    // Changed at texture frame 1: the first frame that sees it, per page.
    const uint32_t first_seen[4] = {4, 3, 2, 5};
    for (uint32_t page = 0; page < 4; page++) {
        texc_reset_for_tests();
        const uint32_t at = kTex + page * 0x1000;
        const tex_record t = tex(at, 0x06, 8, 8);
        s_texc_frame = 1;
        wr32(at, 1);
        ASSERT_EQ(first_texel(t), 1u);
        wr32(at, 2);
        uint32_t seen = 0;
        // Frames 2 to 8 cover more than one period of four, so a 0 left in seen means the change
        // was missed, not that it was not yet due.
        for (uint32_t f = 2; f <= 8 && !seen; f++) {
            s_texc_frame = f;
            g_pb_runs++;  // pushbuffer runs do not matter here
            if (first_texel(t) == 2) seen = f;
        }
        EXPECT_EQ(seen, first_seen[page]) << "page " << page;
    }
}

// Two ways out of the four-frame rhythm: the texture frame is still 0, or the switch is set to 1.
// Frame 7 is not a due frame for this page and the frame does not move, so the run counter alone
// has to bring the new texels.
TEST_F(TexCache, SwizzledTexturesFollowRunsBeforeTheFirstFrameOrWithTheSwitch) {
    struct row {
        const char* check_kick;
        uint32_t frame;
    } rows[] = {{nullptr, 0}, {"1", 7}};
    for (const row& r : rows) {
        texc_reset_for_tests();
        set_switch("VAVODO_TEX_CHECK_KICK", r.check_kick);
        s_texc_frame = r.frame;
        const tex_record t = tex(kTex, 0x0C, 8, 4);  // two blocks: the smallest fingerprinted size
        for (uint32_t i = 0; i < 16; i += 4) wr32(kTex + i, 0);
        const uint32_t before = first_texel(t);
        // Turns the first colour of the first block from black to white. Texel 0 has index 0, so
        // it goes from 0xFF000000 to 0xFFFFFFFF when the block is decoded again.
        wr16(kTex, 0xFFFF);
        EXPECT_EQ(first_texel(t), before);
        g_pb_runs++;
        EXPECT_NE(first_texel(t), before) << r.frame;
    }
}

// The second re-decode makes the page dynamic if it comes within 1500 ms of the one before, limit
// included; 1501 is too late. With VAVODO_TEX_REDEC_KEEP at 1 a gap of 1600 ms still counts.
TEST_F(TexCache, TwoQuickChangedRedecodesMakeThePageDynamic) {
    struct row {
        uint64_t second_gap_ms;
        const char* keep;
        bool dynamic;
    } rows[] = {{1000, nullptr, true}, {1500, nullptr, true}, {1501, nullptr, false}, {1600, "1", true}};
    for (const row& r : rows) {
        texc_reset_for_tests();
        set_switch("VAVODO_TEX_REDEC_KEEP", r.keep);
        const tex_record t = tex(kTex, 0x06, 8, 8);
        // Index of the 4 KB page. The mask keeps 16384 pages, which is 64 MB, and kTex gives
        // 0x200.
        const uint32_t page = (kTex >> 12) & 0x3FFF;
        s_texc_frame = 1;
        wr32(kTex, 1);
        ASSERT_EQ(first_texel(t), 1u);
        wr32(kTex, 2);
        // Frames 1, 5 and 9 lie in different groups of four for this page (up to 3, 4 to 7, 8 to
        // 11), so each read checks the bytes. Frame 10 shares the group of frame 9, so there a
        // quiet page keeps its old texels.
        s_texc_frame = 5;
        g_now_ms += 1000;
        ASSERT_EQ(first_texel(t), 2u);
        EXPECT_FALSE(s_tex_dyn[page]) << "one quick re-decode is not enough";
        wr32(kTex, 3);
        s_texc_frame = 9;
        g_now_ms += r.second_gap_ms;
        ASSERT_EQ(first_texel(t), 3u);
        EXPECT_EQ(s_tex_dyn[page] != 0, r.dynamic) << r.second_gap_ms;
        // A dynamic page is checked at the very next frame; a quiet one is not.
        wr32(kTex, 4);
        s_texc_frame = 10;
        EXPECT_EQ(first_texel(t), r.dynamic ? 4u : 3u) << r.second_gap_ms;
    }
}

// A new run makes the cache sample the bytes again, but an equal sample keeps the entry. 64 x 64
// in DXT1 is 16 x 16 blocks of 8 bytes, so the texture ends at offset 2048 and changes from there
// on must not count.
TEST_F(TexCache, NewEpochWithUnchangedBytesIsAHit) {
    const tex_record t = tex(kTex, 0x0C, 64, 64);  // 2048 bytes
    fill_random(kTex, 2048 + 4096, 3);
    ASSERT_NE(texc_get(t), nullptr);
    const uint32_t v = s_texc_last_ver, decodes = g_slow_dec_n;
    // The bytes after the texture belong to something else.
    wr32(kTex + 2048, rd32(kTex + 2048) ^ 1);
    wr32(kTex + 4096, rd32(kTex + 4096) ^ 1);
    g_pb_runs++;
    ASSERT_NE(texc_get(t), nullptr);
    EXPECT_EQ(s_texc_last_ver, v);
    EXPECT_EQ(g_slow_dec_n, decodes);
    // Offset 2044 is the last word of the 2048 bytes, so the sample has to reach the very end of a
    // texture of this size.
    wr32(kTex + 2044, rd32(kTex + 2044) ^ 1);  // its last block
    g_pb_runs++;
    ASSERT_NE(texc_get(t), nullptr);
    EXPECT_GT(s_texc_last_ver, v);
}

TEST_F(TexCache, RevisionChangeDecodesAgain) {
    const tex_record t = tex(kTex, 0x06, 4, 4);
    ASSERT_NE(texc_get(t), nullptr);
    const uint32_t v = s_texc_last_ver;
    ASSERT_NE(texc_get(t), nullptr);
    EXPECT_EQ(s_texc_last_ver, v);
    // Memory, run and frame all stay as they were, so the revision alone has to make the entry
    // stale.
    xbox_tex_rev++;
    ASSERT_NE(texc_get(t), nullptr);
    EXPECT_EQ(s_texc_last_ver, v + 1);
    // Both decodes have 16 texels, and an equal size does not displace the recorded one, so the
    // reason stays 0, a first decode.
    EXPECT_EQ(g_slow_big_why, 0u) << "the largest decode is still the first";
}

TEST_F(TexCache, LargestDecodeRemembersWhy) {
    const tex_record t = tex(kTex, 0x06, 8, 8);
    s_texc_frame = 1;
    ASSERT_NE(texc_get(t), nullptr);
    EXPECT_EQ(g_slow_big_px, 64u);
    EXPECT_EQ(g_slow_big_off, kTex);
    // The steps act on one entry with no reset between them. The reasons are 1 for changed bytes,
    // 2 for a GPU write and 3 for a new revision. The first needs a later texture frame to be
    // noticed; the other two work at the next texc_get.
    struct step {
        void (*change)();
        uint32_t why;
    } steps[] = {
        {[] { wr32(kTex, rd32(kTex) + 1), s_texc_frame += 4; }, 1},
        {[] { gpu_note_write(kTex, 4); }, 2},
        {[] { xbox_tex_rev++; }, 3},
    };
    for (const step& s : steps) {
        // Clears the record, so that the next decode, again of 64 texels, counts as the largest
        // and stores its reason.
        g_slow_big_px = 0;
        const uint32_t n = g_slow_dec_n;
        s.change();
        ASSERT_NE(texc_get(t), nullptr);
        EXPECT_EQ(g_slow_dec_n, n + 1);
        EXPECT_EQ(g_slow_big_why, s.why);
    }
}

TEST_F(TexCache, GpuWrittenTextureIsDecodedAgainAndNeverPaired) {
    fake_pack pack;
    use_pack(&pack);
    const tex_record t = tex(kTex, 0x0C, 64, 64);  // 2048 bytes
    // A render target right behind the texture is not the texture.
    gpu_note_write(kTex + 2048, 0x10000);
    // The noted range starts at the first byte after the texture, in the same 4 KB page. That the
    // texture is still paired shows that the marks are finer than a page.
    ASSERT_NE(texc_get(t), nullptr);
    EXPECT_EQ(s_texc_last_uidx, 7);
    EXPECT_EQ(pack.requests, std::vector<int32_t>{7});

    // Starts 0x1000 bytes past the end of the range noted above, so this texture begins unmarked.
    const tex_record u = tex(kTex + 0x10000 + 2048 + 0x1000, 0x0C, 64, 64);
    ASSERT_NE(texc_get(u), nullptr);
    const uint32_t v = s_texc_last_ver;
    const int lookups = pack.lookups;
    // Makes the note without changing a byte. The fingerprint alone would report a hit, so the
    // note itself has to force the decode.
    gpu_note_write(u.address + 100, 16);
    ASSERT_NE(texc_get(u), nullptr);
    EXPECT_GT(s_texc_last_ver, v) << "decoded again though the sample is unchanged";
    EXPECT_EQ(s_texc_last_uidx, -1);
    const uint32_t v2 = s_texc_last_ver;
    ASSERT_NE(texc_get(u), nullptr);
    EXPECT_EQ(s_texc_last_ver, v2) << "once per write";
    // A second note on the same bytes counts anew: a decode uses up the demand to decode again,
    // while the ban on pairing stays.
    gpu_note_write(u.address + 100, 16);
    ASSERT_NE(texc_get(u), nullptr);
    EXPECT_GT(s_texc_last_ver, v2);
    EXPECT_EQ(s_texc_last_uidx, -1);
    EXPECT_EQ(pack.lookups, lookups) << "never looked up while GPU-written";
}

// The observer gets the key and the decoded texels before pairing is decided. When it changes a
// texel, the pack is not even asked, and the caller gets the edited texels with index -1.
TEST_F(TexCache, ObserverSeesEveryDecodeAndEditsPreventPairing) {
    struct row {
        bool edits;
        int32_t uidx;
    } rows[] = {{false, 7}, {true, -1}};
    // Static because the observer is a lambda without captures, which can use static locals but
    // not r or pack.
    static bool s_edit;
    static uint32_t s_seen_key, s_seen_w, s_seen_h;
    for (const row& r : rows) {
        texc_reset_for_tests();
        fake_pack pack;
        use_pack(&pack);
        s_edit = r.edits;
        xbox_tex_observer = [](uint32_t key, uint32_t* texels, uint32_t w, uint32_t h) {
            s_seen_key = key, s_seen_w = w, s_seen_h = h;
            // Flips the colour bits and leaves alpha alone: 0xFF000000 becomes 0xFFFFFFFF, which
            // texc_get must then return.
            if (s_edit) texels[0] ^= 0x00FFFFFFu;
        };
        wr32(kTex, 0xFF000000u);
        const uint32_t* p = texc_get(tex(kTex, 0x06, 4, 2));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(s_seen_key, s_texc_last_hash);
        EXPECT_EQ(s_seen_w, 4u);
        EXPECT_EQ(s_seen_h, 2u);
        EXPECT_EQ(p[0], r.edits ? 0xFFFFFFFFu : 0xFF000000u);
        EXPECT_EQ(s_texc_last_uidx, r.uidx);
        EXPECT_EQ(pack.lookups, r.edits ? 0 : 1);
    }
}

// The first row meets all three conditions and the others drop one each. The lookup count shows
// that the pack is not asked at all then, rather than asked and its answer ignored.
TEST_F(TexCache, PairsOnlyWhenTheCardDrawsAndThePackAnswers) {
    struct row {
        int gpu, on, option;
        bool paired;
    } rows[] = {
        {1, 1, 1, true},
        {0, 1, 1, false},  // software mode: nothing would free a loaded picture
        {1, 0, 1, false},
        {1, 1, 0, false},
    };
    for (const row& r : rows) {
        texc_reset_for_tests();
        fake_pack pack;
        pack.gpu = r.gpu;
        pack.on = r.on;
        use_pack(&pack);
        g_ultra_on = r.option;
        ASSERT_NE(texc_get(tex(kTex, 0x06, 4, 4)), nullptr);
        EXPECT_EQ(pack.lookups, r.paired ? 1 : 0) << r.gpu << r.on << r.option;
        EXPECT_EQ(pack.requests.size(), r.paired ? 1u : 0u);
        EXPECT_EQ(s_texc_last_uidx, r.paired ? 7 : -1);
    }
}

// Three decodes of one texture within a second: A, B, A.
void change_quickly(const tex_record& t, uint32_t* key_a) {
    // Frames four apart open a new check whatever the page, so all three contents are decoded, the
    // last one 200 ms after the first. The caller has to start from a reset cache, or older
    // entries would join in.
    wr32(t.address, 0xAAAAAAAAu);
    s_texc_frame = 1;
    ASSERT_NE(texc_get(t), nullptr);
    *key_a = s_texc_last_hash;
    wr32(t.address, 0xBBBBBBBBu);
    s_texc_frame = 5;
    g_now_ms += 100;
    ASSERT_NE(texc_get(t), nullptr);
    // Back to the first content, so this decode ends with the key already stored in key_a.
    wr32(t.address, 0xAAAAAAAAu);
    s_texc_frame = 9;
    g_now_ms += 100;
    ASSERT_NE(texc_get(t), nullptr);
}

// The first two decodes ask the pack and the third does not. The retry then comes from a plain
// hit: below, only the clock moves, and the lookup happens 400 ms after the last decode, not yet
// at 399.
TEST_F(TexCache, ChangingTextureIsPairedAgainOnceItStandsStill) {
    fake_pack pack;
    pack.result = 9;
    use_pack(&pack);
    g_ultra_log = 1;
    const tex_record t = tex(kTex, 0x06, 4, 4);
    uint32_t key;
    change_quickly(t, &key);
    EXPECT_EQ(pack.lookups, 2) << "the third decode changed too often to pair";
    EXPECT_EQ(s_texc_last_uidx, -1);
    g_now_ms += 399;
    ASSERT_NE(texc_get(t), nullptr);
    EXPECT_EQ(pack.lookups, 2) << "not yet still for long enough";
    g_now_ms += 1;
    // Capturing starts just before the retry, so the log must be exactly its one line. The key in
    // it is that of content A, which the third decode left in the entry.
    testing::internal::CaptureStderr();
    ASSERT_NE(texc_get(t), nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(pack.lookups, 3);
    EXPECT_EQ(s_texc_last_uidx, 9);
    EXPECT_EQ(pack.requests.back(), 9);
    char want[96];
    snprintf(want, sizeof want, "  [ULTRA] %08X: paired again once it stood still (9)\n", key);
    EXPECT_EQ(log, want);
    g_now_ms += 1000;
    ASSERT_NE(texc_get(t), nullptr);
    EXPECT_EQ(pack.lookups, 3) << "once";
}

// The pack answers -1 to each lookup, so index 3 can come only from the pairing table g_up. The
// third quick decode takes it without waiting to stand still, unless VAVODO_ULTRA_NORETRY is 1.
TEST_F(TexCache, ChangingTextureTakesAKnownPairingAtOnce) {
    struct row {
        const char* noretry;
        int32_t uidx;
    } rows[] = {{nullptr, 3}, {"1", -1}};
    for (const row& r : rows) {
        texc_reset_for_tests();
        ultra_link_reset_for_tests();
        set_switch("VAVODO_ULTRA_NORETRY", r.noretry);
        fake_pack pack;
        pack.result = -1;
        use_pack(&pack);
        const tex_record t = tex(kTex, 0x06, 4, 4);
        // The key of content A is the same every time.
        wr32(kTex, 0xAAAAAAAAu);
        // Decoded here just to learn the key of content A, which the pairing below needs.
        ASSERT_NE(texc_get(t), nullptr);
        g_up[0] = {s_texc_last_hash, 3};
        g_upn = 1;
        // Forgets that decode but keeps g_up, so the three decodes that follow start a history of
        // their own.
        texc_reset_for_tests();
        uint32_t key;
        change_quickly(t, &key);
        EXPECT_EQ(s_texc_last_uidx, r.uidx) << (r.noretry ? "no retry" : "retry");
        EXPECT_EQ(pack.requests, r.uidx >= 0 ? std::vector<int32_t>{3} : std::vector<int32_t>{});
    }
}

// Versions count the decodes from 1: filling the cache gives 1 to 2048, the extra texture gets
// 2049, and texture 1, decoded again, gets 2050.
TEST_F(TexCache, LeastRecentlyUsedEntryIsReplacedWhenAllAreUsed) {
    std::vector<uint32_t> version(2048);
    auto at = [](uint32_t i) { return kTex + 4 * i; };
    for (uint32_t i = 0; i < 2048; i++) {
        ASSERT_NE(texc_get(tex(at(i), 0x06, 1, 1)), nullptr);
        version[i] = s_texc_last_ver;
    }
    ASSERT_NE(texc_get(tex(at(0), 0x06, 1, 1)), nullptr);  // texture 1 is now the oldest
    EXPECT_EQ(s_texc_last_ver, version[0]);
    ASSERT_NE(texc_get(tex(at(5000), 0x06, 1, 1)), nullptr);
    EXPECT_EQ(s_texc_last_ver, 2049u);
    // The kept textures are read before texture 1, because a miss replaces an entry: asking for
    // texture 1 first would push out texture 2, the next oldest.
    for (uint32_t i : {0u, 2u, 3u, 1000u, 2047u}) {
        ASSERT_NE(texc_get(tex(at(i), 0x06, 1, 1)), nullptr);
        EXPECT_EQ(s_texc_last_ver, version[i]) << "texture " << i << " kept";
    }
    ASSERT_NE(texc_get(tex(at(1), 0x06, 1, 1)), nullptr);
    EXPECT_EQ(s_texc_last_ver, 2050u) << "texture 1 was replaced";
}

// Decoding needs the whole byte range: 4 x 4 in format 0x06 takes 64 bytes, so a start 32 bytes
// before the end of RAM is refused although the first half is readable.
TEST_F(TexCache, UnreadableTexturesAreNotDecoded) {
    struct row {
        uint32_t address, format, w, h;
        bool decoded;
    } rows[] = {
        {0x10000000u, 0x06, 4, 4, false},               // nothing mapped there
        {0x04000000u - 32, 0x06, 4, 4, false},          // runs past the end of RAM
        {0x04000000u - 2048, 0x0C, 64, 64, true},       // DXT1 ending exactly at the end of RAM
        {0x04000000u - 4096, 0x0E, 64, 64, true},       // DXT3 likewise
        {0x04000000u - 2048, 0x0E, 64, 64, false},      // DXT3 is twice as big
        {0xFFFFFFF0u, 0x06, 4, 4, false},               // past 4 GB
        {0x04000000u - 64, 0x12, 4, 4, true},           // linear, pitch 0: one row
    };
    for (const row& r : rows) {
        const uint32_t* p = texc_get(tex(r.address, r.format, r.w, r.h));
        EXPECT_EQ(p != nullptr, r.decoded) << std::hex << r.address << " fmt " << r.format;
        if (p) continue;
        // The pixel pipeline then samples texel by texel: what lies outside
        // mapped memory reads as transparent black and nothing faults.
        uint32_t texel = 0x12345678u;
        // Samples the far corner, since the first texels may still lie in RAM: with 32 bytes left,
        // texel 15 would start at offset 60.
        EXPECT_EQ(sample_texture_at(tex(r.address, r.format, r.w, r.h), r.w - 1, r.h - 1, &texel), 1);
        EXPECT_EQ(texel, 0u) << std::hex << r.address << " fmt " << r.format;
    }
}

// 2049 x 1 takes just 8196 bytes, so it is the side that is refused and not the memory range. 2048
// x 2048 takes 16 MB and still fits behind kTex.
TEST_F(TexCache, SidesUpTo2048AreDecoded) {
    const struct {
        uint32_t w, h;
        bool decoded;
    } rows[] = {{2047, 1, true}, {2048, 1, true}, {2049, 1, false}, {1, 2048, true}, {1, 2049, false},
                {2048, 2048, true}};
    for (const auto& r : rows) {
        // Linear A8R8G8B8 rows of exactly the width.
        const uint32_t* p = texc_get(tex(kTex, 0x12, r.w, r.h, 4 * r.w));
        EXPECT_EQ(p != nullptr, r.decoded) << r.w << "x" << r.h;
    }
}

// The result is the number of held keys, so it climbs from 1 to 64. A 65th key is not taken in
// either mode and the count stays at 64.
TEST_F(TexCache, RecolourTableHoldsSixtyFourKeys) {
    for (uint32_t k = 1; k <= 64; k++) EXPECT_EQ(xbox_TexRecolorSet(k, 1), static_cast<int>(k));
    EXPECT_EQ(xbox_TexRecolorSet(65, 1), 64);
    EXPECT_EQ(xbox_TexRecolorSet(65, 2), 64);
    EXPECT_EQ(xbox_TexRecolorSet(10, 2), 64) << "a held key changes its mode";
    // Keys 1 to 64 went in in order, so key 10 sits at index 9.
    EXPECT_EQ(s_texrec[9].mode, 2u);
    for (uint32_t i = 0; i < s_texrec_n; i++) EXPECT_NE(s_texrec[i].key, 65u);
}

// Green and cyan must change while blue and grey must not. In mode 2 a key is held but its texels
// stay as they are.
TEST_F(TexCache, RecolourAppliesToHeldKeysInModeOne) {
    const uint32_t in[4] = {0xFF00FF00u, 0xFF0000FFu, 0xFF808080u, 0x8000FFFFu};
    const uint32_t out[4] = {0xFFFFBB00u, 0xFF0000FFu, 0xFF808080u, 0x80FFDA00u};
    struct row {
        uint32_t mode;
        int enabled;
        bool recoloured;
    } rows[] = {{1, 1, true}, {2, 1, false}, {1, 0, false}};
    for (const row& r : rows) {
        texc_reset_for_tests();
        fake_pack pack;
        use_pack(&pack);
        for (int i = 0; i < 4; i++) wr32(kTex + 4 * i, in[i]);
        const tex_record t = tex(kTex, 0x06, 2, 2);
        // The table goes by the key of the content, so a plain decode has to come first to learn
        // it.
        ASSERT_NE(texc_get(t), nullptr);
        const uint32_t key = s_texc_last_hash;
        xbox_TexRecolorSet(key, r.mode);
        xbox_TexRecolorEnable(r.enabled);
        // The bytes are unchanged, so the revision is raised to have the texture decoded again
        // under the new setting.
        xbox_tex_rev++;
        const uint32_t* p = texc_get(t);
        ASSERT_NE(p, nullptr);
        // Texel order of a 2x2 swizzled texture: (0,0) (1,0) (0,1) (1,1).
        for (int i = 0; i < 4; i++) EXPECT_EQ(p[i], r.recoloured ? out[i] : in[i]) << r.mode << " " << i;
        EXPECT_EQ(s_texc_last_hash, key) << "the key names the guest texture";
        EXPECT_EQ(s_texc_last_uidx, r.recoloured ? -1 : 7) << "a recoloured texture is not replaced";
    }
}

TEST_F(TexCache, DumpWritesEachNewKeyOnceAsTopDownBmp) {
    vavodo_test::TempDir dir("texc_dump");
    set_switch("VAVODO_TEX_DUMP", dir.path().string().c_str());
    const uint32_t texels[4] = {0x80112233u, 0xFF445566u, 0x00778899u, 0xFFAABBCCu};
    for (int i = 0; i < 4; i++) wr32(kTex + 4 * i, texels[i]);
    testing::internal::CaptureStderr();
    ASSERT_NE(texc_get(tex(kTex, 0x12, 2, 2, 8)), nullptr);
    const uint32_t key = s_texc_last_hash;
    xbox_tex_rev++;
    ASSERT_NE(texc_get(tex(kTex, 0x12, 2, 2, 8)), nullptr);  // same key: no second file
    const std::string log = testing::internal::GetCapturedStderr();
    char name[64], line[96];
    snprintf(name, sizeof name, "%08X_2x2_f12.bmp", key);
    snprintf(line, sizeof line, "  [TEXDUMP] %08X 2x2 fmt 12 at %08X\n", key, kTex);
    EXPECT_EQ(log, line);
    const std::string s = vavodo_test::read_all(dir.path() / name);
    // Headers of 14 and 40 bytes, then four texels of 4 bytes: 70 in all, the number also expected
    // in the size field at offset 2.
    ASSERT_EQ(s.size(), 54u + 16u);
    // Copies the bytes because fields such as the one at offset 2 are not aligned for a direct
    // 32-bit read.
    auto u32 = [&](size_t at) {
        uint32_t v;
        memcpy(&v, s.data() + at, 4);
        return v;
    };
    auto u16 = [&](size_t at) {
        uint16_t v;
        memcpy(&v, s.data() + at, 2);
        return v;
    };
    EXPECT_EQ(s.substr(0, 2), "BM");
    EXPECT_EQ(u32(2), 70u);
    EXPECT_EQ(u32(6), 0u);
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 2u);
    EXPECT_EQ(static_cast<int32_t>(u32(22)), -2) << "top row first";
    EXPECT_EQ(u16(26), 1u);
    EXPECT_EQ(u16(28), 32u);
    EXPECT_EQ(u32(30), 0u);
    EXPECT_EQ(u32(34), 16u);
    for (size_t at = 38; at < 54; at += 4) EXPECT_EQ(u32(at), 0u) << at;
    // Texels are stored as they are, alpha included: the third has alpha 0 and still keeps its
    // colour.
    for (int i = 0; i < 4; i++) EXPECT_EQ(u32(54 + 4 * i), texels[i]);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// One column of 512 texels decides: 448 x 512 is 229376 texels and is skipped, 447 x 512 is 228864
// and is written.
TEST_F(TexCache, DumpSkipsLargeTexturesUnlessAllAreAsked) {
    vavodo_test::TempDir dir("texc_dump_big");
    struct row {
        const char* all;
        uint32_t w, h;
        int files;
    } rows[] = {{nullptr, 448, 512, 0}, {nullptr, 447, 512, 1}, {"1", 512, 512, 1}};
    for (const row& r : rows) {
        // Empties the directory, so the count below belongs to this row alone.
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        texc_reset_for_tests();
        set_switch("VAVODO_TEX_DUMP", dir.path().string().c_str());
        set_switch("VAVODO_TEX_DUMP_ALL", r.all);
        testing::internal::CaptureStderr();
        ASSERT_NE(texc_get(tex(kTex, 0x12, r.w, r.h, r.w * 4)), nullptr);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), r.files) << r.w << "x" << r.h;
    }
}

// The textures lie 64 bytes apart, the size of one, so all 258 calls decode and compare. Lines
// come at comparisons 1 and 257, and none at the 258th.
TEST_F(TexCache, VerifyLogsTheFirstAndEvery256thComparison) {
    set_switch("VAVODO_TEX_VERIFY", "1");
    testing::internal::CaptureStderr();
    for (uint32_t i = 0; i < 258; i++) ASSERT_NE(texc_get(tex(kTex + 64 * i, 0x06, 4, 4)), nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log,
              "  [TEXVERIFY] 4x4 fmt 06: 0 texels differ (0 of 1 textures so far)\n"
              "  [TEXVERIFY] 4x4 fmt 06: 0 texels differ (0 of 257 textures so far)\n");
}

TEST_F(TexCache, SlowDecodeGivesTheSameTexels) {
    fill_random(kTex, 4096, 5);
    const uint32_t* fast = texc_get(tex(kTex, 0x0F, 32, 32));
    ASSERT_NE(fast, nullptr);
    // Copied before the reset, because the second decode may write its texels to the same place.
    const std::vector<uint32_t> want(fast, fast + 32 * 32);
    texc_reset_for_tests();
    set_switch("VAVODO_TEX_SLOWDEC", "1");
    const uint32_t* slow = texc_get(tex(kTex, 0x0F, 32, 32));
    ASSERT_NE(slow, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(slow, slow + 32 * 32), want);
}

// --- the lookup cache -----------------------------------------------------------

TEST_F(TexCache, LookupCacheProbeEndsOnAFullCache) {
    // Marks each slot as used, so the probe for an absent key meets no free slot to stop at and
    // has to end by itself.
    for (uint32_t i = 0; i < ULTRA_MAP_SLOTS; i++) g_umap[i] = {0x10000000u + i, 1, 1};
    int32_t r = 0;
    EXPECT_FALSE(ultra_map_find(0x12345678u, &r));
    EXPECT_EQ(ultra_known(0x12345678u), -1);
    EXPECT_TRUE(ultra_map_find(0x10000005u, &r));
    EXPECT_EQ(r, 1);
    // Storing into a full cache starts it again empty.
    ultra_map_store(0x12345678u, 4);
    ASSERT_TRUE(ultra_map_find(0x12345678u, &r));
    EXPECT_EQ(r, 4);
    // A single used slot shows that the store emptied the whole cache instead of replacing one
    // entry.
    int used = 0;
    for (const ultra_map_slot& s : g_umap) used += s.used;
    EXPECT_EQ(used, 1);
}

TEST_F(TexCache, BuiltInLookupUsesPairingsAndCachesResults) {
    for (uint32_t i = 0; i < ULTRA_MAP_SLOTS; i++) g_umap[i] = {0x10000000u + i, 1, 1};
    g_up[0] = {0xABCDu, 12};
    g_up[1] = {0xDEADu, -1};
    g_upn = 2;
    const uint32_t px = 0;
    EXPECT_EQ(ultra_lookup(0xABCDu, &px, 1, 1), 12) << "full cache: cleared, not a hang";
    EXPECT_EQ(ultra_lookup(0xDEADu, &px, 1, 1), -1);
    EXPECT_EQ(ultra_lookup(0x5555u, &px, 1, 1), -1);
    // With the pairing table empty, 12 can now come only from the result stored by the first
    // lookup.
    g_upn = 0;
    EXPECT_EQ(ultra_lookup(0xABCDu, &px, 1, 1), 12) << "cached";
    EXPECT_EQ(ultra_known(0xABCDu), 12);
    // -1 is the answer for a stored miss as well as for a key not in the cache, so the two look
    // alike to a caller.
    EXPECT_EQ(ultra_known(0xDEADu), -1);
    EXPECT_EQ(ultra_on(), 0) << "no pack reader yet";
    EXPECT_EQ(g_ultra_on, 0);
}

}  // namespace
