// Film playback with the film player and the frame loop's neighbours faked:
// the start-up's textures, the table lookup, the full-screen film's refusals,
// skip modes, end test, first frame, alternating textures, cues, volume and
// render byte, and the in-memory film's load, open, frames and close.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core_recorders.h"
#include "film_fakes.h"
#include "guest/core/controller_ports.h"
#include "runtime/checked_calls.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "runtime/vavodo.h"
#include "runtime/x87.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using film_fakes::FilmPlayer;

namespace VAVODO_TEST_FILE {

// The tests run the guest's film routines against scripted fakes, then compare the recorded calls
// and the guest words left behind. SetUp plants the constants, textures and surfaces the routines
// read, and installs the film player, the draw and state recorders and a map of fakes by address.
// A test then shapes the film with frame numbers and scripted answers, runs an entry point and
// reads the recordings. Call records build up over a whole test, so tests that play more than once
// compare against counts taken beforehand. The in-memory film keeps its state in guest words
// between calls, so its load, open, frame and close steps depend on their order.
const uint32_t kFilm = 0x00310000, kName = 0x00300000, kSwitch = 0x00302000;
const uint32_t kTable = 0x17C730, kEntryBytes = 52;
const uint32_t kTextures = 0x6B2CA0, kSurfaces = 0x6B2CA8, kPlaying = 0x6B2D30, kEntryWord = 0x6B2CB4;
const uint32_t kMemLoaded = 0x6B2CC0, kMemOpen = 0x6B2CC1, kMemNoFrame = 0x6B2CC2, kMemBuffer = 0x6B2CC4,
               kMemTexture = 0x6B2CC8, kMemHandle = 0x6B2CCC, kOpacity = 0x1CB8E8;
const uint32_t kNoNameText = 0x17CAF8, kNotOpenedText = 0x17CAD8, kCueText = 0x17CAB4, kVolumeName = 0x17CB28;
const uint32_t kSoundEngine = 0x6B4550;
// The low 16 bits of the two surfaces must differ, because the lock fake builds its data address
// from them alone.
const uint32_t kTexture[2] = {0x00400100, 0x00400200}, kSurface[2] = {0x00400300, 0x00400400};

// Recorded arguments are raw 32-bit words, so an expected float is compared by its bits: f(1.0f)
// is 0x3F800000. The match is exact, with no tolerance.
uint32_t f(float v) {
    return std::bit_cast<uint32_t>(v);
}

class FilmPlayback : public GuestCodeTest {
protected:
    // The base set-up has to run first, since it clears the test overrides and would remove any
    // fake made before it. For the same reason the player and the recorders are held by pointer
    // and made here, not as plain members.
    void SetUp() override {
        GuestCodeTest::SetUp();
        // The game's playback alone, in place of the fix that lets every film
        // be skipped (its tests are the fixes').
        vavodo_test_override_set(0x000E8B70, sub_000E8B70_gen);
        // The expected numbers further down come from these values: 0.9 and 1000.5 scale the
        // volume, 255.5 turns opacity into alpha, 1.25 is the opacity from which blending stops,
        // and 0.03 is the film time added per frame. The order of the two writes at 0x17CB40
        // matters: the text's terminator lands on 0x17CB44, and the backslash then replaces it.
        ImagePlanter()
            .cstr(0x17CAAC, "D:\\mov\\")  // 7 characters and the terminator: the 8 bytes
            .cstr(0x17CAF0, ".xmv")
            .cstr(0x17CB40, "Z:\\f")      // four bytes, then the byte 0x17CB44
            .u8(0x17CB44, '\\')
            .f32(0x1CB8E0, 0.9f)
            .f32(0x17CAD4, 1000.5f)
            .f32(0x18AC38, 1.25f)
            .f32(0x170458, 255.5f)
            .f32(0x4B8BC0, 0.03f)
            .cstr(kNoNameText, "no film name")
            .cstr(kNotOpenedText, "film not opened")
            .cstr(kCueText, "cue %d at %f")
            .cstr(kVolumeName, "Films/Volume");
        for (uint32_t i = 0; i < 2; i++) {
            wr32(kTextures + 4 * i, kTexture[i]);
            wr32(kSurfaces + 4 * i, kSurface[i]);
        }
        // No primary port is the default, so a test that cares about the pad sets the port word
        // itself.
        wr32(pad::kPrimaryPort, 0xFFFFFFFF);
        player_ = std::make_unique<FilmPlayer>(kFilm);
        draws_ = std::make_unique<DrawRecorder>();
        states_ = std::make_unique<StateRecorder>();
        // Each row is an address, the bytes the callee removes from the stack, and the argument
        // words to record. Where the callee cleans up, the words are the bytes divided by four (28
        // gives 7). A row with 0 bytes but some words is a routine whose caller removes the
        // arguments. A wrong byte count would leave the guest stack pointer off after the call.
        for (const auto& [address, pops, args] : std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>{
                 {0x0012A146, 0, 0}, {0x000E3540, 0, 0}, {0x000E8B20, 0, 0}, {0x000E8740, 0, 1}, {0x000E8AA0, 0, 0},
                 {0x000E8320, 0, 0}, {0x000EC2F0, 0, 0}, {0x000EC350, 0, 0}, {0x000C3680, 0, 2}, {0x000E01C0, 0, 0},
                 {0x000DFFD0, 0, 0}, {0x000DFFE0, 0, 1}, {0x000E00E0, 0, 0}, {0x000E01E0, 0, 0}, {0x00118A90, 24, 6},
                 {0x000E1DE0, 0, 0}, {0x000E2000, 0, 1}, {0x00117AD0, 8, 2}, {0x001160F0, 4, 1}, {0x000DB950, 8, 2},
                 {0x000E0280, 0, 0}, {0x000E3CA0, 0, 4}, {0x000E4DC0, 0, 5}, {0x00118870, 28, 7},
                 {0x00118950, 8, 2}, {0x000E70D0, 0, 1}, {0x000E70B0, 0, 1}, {0x000E71A0, 0, 3},
                 {0x000E7170, 0, 1}}) {
            auto fake = std::make_unique<FakeFn>(address, pops);
            fake->args(args);
            fakes_[address] = std::move(fake);
        }
        // The sound engine's entries leave their value on the x87 stack.
        auto c3170 = std::make_unique<FakeFn>(0x000C3170, 0);
        // This 0.8 is multiplied by a cue's factor to give the level the cue starts with: a factor
        // of 0.5 gives 0.4.
        c3170->args(5).body([](const FakeCall&) { vavodo_fpush(0.8); });
        fakes_[0x000C3170] = std::move(c3170);
        auto c30e0 = std::make_unique<FakeFn>(0x000C30E0, 0);
        // The current volume; with the planted constants it gives 0.7 x 0.9 x 1000.5 = 630.3,
        // passed to the player as 630.
        c30e0->body([](const FakeCall&) { vavodo_fpush(0.7); });
        fakes_[0x000C30E0] = std::move(c30e0);
        // The lock answers {pitch, data} for the surface.
        fake(0x00118A70).body([](const FakeCall& c) {
            wr32(c.arg(1), 2560);
            // The data address carries the surface's low 16 bits, so the conversion's arguments
            // show which surface was locked: 0x00400400 gives 0x00500400.
            wr32(c.arg(1) + 4, 0x00500000 + (c.arg(0) & 0xFFFF));
        });
    }

    // Gives the fake at an address and installs one on first use. A fake made here removes no
    // arguments and has no argument count set, except the surface lock, which takes four words and
    // removes 16 bytes. An address whose routine takes arguments therefore belongs in SetUp's
    // table. The map owns each fake through a pointer, so a returned reference stays good when
    // later calls add more entries.
    FakeFn& fake(uint32_t address) {
        auto& slot = fakes_[address];
        if (!slot) {
            slot = std::make_unique<FakeFn>(address, address == 0x00118A70 ? 16 : 0);
            if (address == 0x00118A70) slot->args(4);
        }
        return *slot;
    }
    FilmPlayer& player() { return *player_; }

    // Plays a film by name and gives back al alone, since the upper bytes of eax are not part of
    // the answer. The third argument is a filler word that no test here checks, and a timed switch
    // of 0 means none is passed.
    uint32_t play(uint32_t name, uint32_t mode, uint32_t timed_switch = 0) {
        return GuestCall(0x000E8B70).args({name, mode, 0x7777, timed_switch}).pops(0).result(Result::Al).run().eax &
               0xFF;
    }
    // A film table entry: the name and four cues {id, start, factor}.
    static void entry(uint32_t k, uint32_t name_text, const std::string& name,
                      std::vector<std::tuple<int32_t, float, float>> cues = {}) {
        // An entry is the name's address followed by four cues of 12 bytes, 4 + 4 x 12 = 52. Cue 2
        // of entry 1 thus starts at kTable + 52 + 4 + 24.
        const uint32_t e = kTable + kEntryBytes * k;
        ImagePlanter().cstr(name_text, name).u32(e, name_text);
        // All four cues are written even when fewer are given, so the rest of the entry holds
        // zeros and not leftover memory.
        for (uint32_t i = 0; i < 4; i++) {
            const auto [id, start, factor] = i < cues.size() ? cues[i] : std::tuple<int32_t, float, float>{0, 0, 0};
            wr32(e + 4 + 12 * i, static_cast<uint32_t>(id));
            wrf(e + 8 + 12 * i, start);
            wrf(e + 12 + 12 * i, factor);
        }
    }

    std::unique_ptr<FilmPlayer> player_;
    std::unique_ptr<DrawRecorder> draws_;
    std::unique_ptr<StateRecorder> states_;
    std::map<uint32_t, std::unique_ptr<FakeFn>> fakes_;
};

TEST_F(FilmPlayback, StartUpMakesTheTwoFrameTexturesAndPublishesTheVolume) {
    // SetUp has already planted both textures; clearing them makes the later check depend on what
    // the routine stores.
    for (uint32_t i = 0; i < 2; i++) wr32(kTextures + 4 * i, 0);
    uint32_t made = 0;
    // The fake hands out the two textures in order and has no third to give, so it relies on the
    // routine asking no more than twice.
    fake(0x00118870).body([&](const FakeCall&) { g_eax = kTexture[made++]; });
    fake(0x00118950).body([](const FakeCall& c) { g_eax = c.arg(0) + 0x200; });
    GuestCall(0x000E9050).pops(0).result(Result::None).run();
    const FakeCall& publish = fake(0x000E4DC0).calls.at(0);
    // What is published is the address of the volume float, not its value. It is the same word
    // that SetUp fills with 0.9 and that playback multiplies into the film's volume.
    EXPECT_EQ(publish.args, (std::vector<uint32_t>{kVolumeName, 0x1CB8E0, f(0.0f), f(1.0f), f(0.01f)}));
    ASSERT_EQ(player().setup().calls.size(), 2u);
    EXPECT_EQ(player().setup().calls[0].args, (std::vector<uint32_t>{352, 0}));
    EXPECT_EQ(player().setup().calls[1].args, (std::vector<uint32_t>{13, 1}));
    ASSERT_EQ(fake(0x00118870).calls.size(), 2u);
    for (const FakeCall& c : fake(0x00118870).calls)
        EXPECT_EQ(c.args, (std::vector<uint32_t>{640, 480, 1, 1, 0, 0x24, 3}));
    for (uint32_t i = 0; i < 2; i++) {
        EXPECT_EQ(rd32(kTextures + 4 * i), kTexture[i]);
        EXPECT_EQ(fake(0x00118950).calls[i].args, (std::vector<uint32_t>{kTexture[i], 0}));
        EXPECT_EQ(rd32(kSurfaces + 4 * i), kTexture[i] + 0x200);
    }
}

TEST_F(FilmPlayback, TheTableIsSearchedWithoutCase) {
    entry(0, 0x00301000, "Intro");
    entry(1, 0x00301100, "LEVEL1");
    entry(2, 0x00301200, "end");
    ImagePlanter().cstr(kName, "level1");
    // The match is entry 1, so the answer is 0x17C730 + 52 = 0x17C764, and the same address is
    // kept in kEntryWord.
    EXPECT_EQ(GuestCall(0x000E8B30).args({kName}).pops(0).result(Result::Eax).run().eax, kTable + kEntryBytes);
    EXPECT_EQ(rd32(kEntryWord), kTable + kEntryBytes);
    // A proper prefix of "LEVEL1" must not match. Running the miss straight after a hit also shows
    // that kEntryWord is set back to 0 and does not keep the earlier entry.
    ImagePlanter().cstr(kName, "level");
    EXPECT_EQ(GuestCall(0x000E8B30).args({kName}).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(kEntryWord), 0u);
}

TEST_F(FilmPlayback, AFilmWithoutANameOrThatDoesNotOpenIsNotPlayed) {
    // A null name is refused before the sounds are held or the player is asked, so the printed
    // text is the only trace checked here.
    EXPECT_EQ(play(0, 0), 0u);
    EXPECT_EQ(fake(0x000E3CA0).calls.at(0).arg(0), kNoNameText);
    EXPECT_TRUE(fake(0x000EC2F0).calls.empty());
    EXPECT_TRUE(player().open().calls.empty());

    ImagePlanter().cstr(kName, "opening");
    player().refuse_open(true);
    EXPECT_EQ(play(kName, 0), 0u);
    EXPECT_EQ(player().opened_paths, std::vector<std::string>{"D:\\mov\\opening.xmv"});
    EXPECT_EQ(player().open().calls[0].arg(1), 0u);
    EXPECT_EQ(fake(0x000E3CA0).calls.at(1).arg(0), kNotOpenedText);
    EXPECT_TRUE(player().decode().calls.empty());
    EXPECT_EQ(rd32(kTextures), kTexture[0]) << "the textures are not touched";

    // A name that fits the 256-byte path exactly, and one character more.
    player().refuse_open(false);
    player().frames(1, 0);  // ends at once
    // The path buffer has to hold 7 characters of directory, the name, 4 of extension and the
    // terminator. That leaves 244 for the name: 7 + 244 + 4 + 1 = 256. One more character would
    // need 257 bytes, and the routine then refuses without calling the player, though it prints
    // the same text as for a failed open.
    const std::string fits(256 - 7 - 4 - 1, 'n');
    ImagePlanter().cstr(kName, fits);
    EXPECT_EQ(play(kName, 1), 1u);
    EXPECT_EQ(player().opened_paths.back(), "D:\\mov\\" + fits + ".xmv");
    const size_t opens = player().open().calls.size(), prints = fake(0x000E3CA0).calls.size();
    ImagePlanter().cstr(kName, fits + "n");
    EXPECT_EQ(play(kName, 1), 0u);
    EXPECT_EQ(player().open().calls.size(), opens) << "refused as a film that does not open";
    EXPECT_EQ(fake(0x000E3CA0).calls.size(), prints + 1);
    EXPECT_EQ(fake(0x000E3CA0).calls.back().arg(0), kNotOpenedText);
}

// Modes 0 and 2 can be skipped, 1 and 3 cannot. While the primary port is open the skip is asked
// of 0x000E8AA0; with no port, or one whose handle is 0, it is asked of 0x000E8740. A skippable
// film makes one decode: the first pass is told no, and the second is told yes before it decodes.
// Otherwise the film runs from frame 1 to 3 + 1, which is three decodes.
TEST_F(FilmPlayback, SkipModesAgainstThePrimaryPort) {
    ImagePlanter().cstr(kName, "intro");
    enum Port { kWasNone, kOpen, kLost };
    for (uint32_t mode = 0; mode < 4; mode++) {
        for (Port port : {kWasNone, kOpen, kLost}) {
            const bool skippable = mode == 0 || mode == 2;
            player().frames(1, 3);
            const size_t decodes = player().decode().calls.size();
            const size_t claims = fake(0x000E8740).calls.size(), cancels = fake(0x000E8AA0).calls.size(),
                         resets = fake(0x000E8320).calls.size();
            wr32(pad::kPrimaryPort, port == kWasNone ? 0xFFFFFFFF : 1);
            // A lost port keeps its number but has a zero handle. The reset routine is a fake and
            // changes nothing, so the second pass finds the port still lost and resets it again,
            // hence two resets.
            wr32(pad::record(1) + pad::kHandle, port == kOpen ? 0x1234 : 0);
            // Nothing on the first pass, the skip on the second.
            int asked = 0;
            // Both fakes share this counter, which works because a case asks only one of them. It
            // is a local of the loop body held by reference, so the bodies must be set again for
            // every case.
            const auto answers = [&asked](const FakeCall&) { g_eax = asked++ ? 1 : 0; };
            fake(0x000E8740).body(answers);
            fake(0x000E8AA0).body(answers);
            EXPECT_EQ(play(kName, mode), 1u);
            const size_t passes = player().decode().calls.size() - decodes;
            EXPECT_EQ(passes, skippable ? 1u : 3u) << "mode " << mode << " port " << port;
            const size_t claimed = fake(0x000E8740).calls.size() - claims;
            const size_t cancelled = fake(0x000E8AA0).calls.size() - cancels;
            const size_t reset = fake(0x000E8320).calls.size() - resets;
            EXPECT_EQ(claimed, skippable && port != kOpen ? 2u : 0u) << "mode " << mode << " port " << port;
            EXPECT_EQ(cancelled, skippable && port == kOpen ? 2u : 0u) << "mode " << mode << " port " << port;
            EXPECT_EQ(reset, skippable && port == kLost ? 2u : 0u) << "mode " << mode << " port " << port;
            if (claimed) {
                EXPECT_EQ(fake(0x000E8740).calls.back().arg(0), 1u);
            }
        }
    }
}

// Four passes are scripted so that the first fails to decode, the second fails to convert, and the
// third and fourth succeed. Conversion and release still run after a failed decode, which is why
// each is recorded four times. Only the third pass completes a picture and flips the textures, so
// the fourth is the first that has something to draw.
TEST_F(FilmPlayback, AFramePassDecodesDrawsAndEndsWithTheFilm) {
    ImagePlanter().cstr(kName, "intro");
    player().frames(1, 4);
    // The first decode fails, the second conversion fails: nothing is drawn
    // until a pass after the first one where both worked.
    player().decode_answers({1, 0, 0, 0});
    player().convert_answers({0, 1, 0, 0});
    // The upper bytes are deliberately not zero: the routine has to test the low byte alone to
    // find the render byte clear, set it, and clear it again at the end.
    fake(0x000DFFD0).returns_eax(0xABCDEF00);  // the render byte is clear
    EXPECT_EQ(play(kName, 1, kSwitch), 1u);
    EXPECT_EQ(player().decode().calls.size(), 4u) << "+8 from 1 to +12 + 1 = 5";
    EXPECT_EQ(player().release().calls.size(), 4u);
    ASSERT_EQ(draws_->draws.size(), 1u);
    const RecordedDraw& d = draws_->draws[0];
    EXPECT_EQ(d.primitive, 6u);
    EXPECT_EQ(d.count, 4u);
    EXPECT_EQ(d.stride, 28u);
    // The texture coordinates are in pixels, not in the range 0 to 1, so each vertex has the same
    // numbers for its position and for u and v.
    const float corners[4][2] = {{0, 0}, {0, 480}, {640, 0}, {640, 480}};
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(d.vertices[i].x, corners[i][0]);
        EXPECT_EQ(d.vertices[i].y, corners[i][1]);
        EXPECT_EQ(d.vertices[i].u, corners[i][0]);
        EXPECT_EQ(d.vertices[i].v, corners[i][1]);
        EXPECT_EQ(d.vertices[i].colour, 0xFFFFFFFFu);
    }
    // Decoded into the texture not shown, shown from the next pass on: the
    // index flips after the third pass only.
    const std::vector<uint32_t> locked = {kSurface[1], kSurface[1], kSurface[1], kSurface[0]};
    const std::vector<uint32_t> shown = {kTexture[0], kTexture[0], kTexture[0], kTexture[1]};
    for (uint32_t pass = 0; pass < 4; pass++) {
        EXPECT_EQ(fake(0x00118A70).calls[pass].arg(0), locked[pass]) << pass;
        EXPECT_EQ(fake(0x00117AD0).calls[pass].args, (std::vector<uint32_t>{0, shown[pass]})) << pass;
        const FakeCall& c = player().convert().calls[pass];
        EXPECT_EQ(c.args, (std::vector<uint32_t>{kFilm, 0x00500000 + (locked[pass] & 0xFFFF), 2560, 480, 0, 0,
                                                 0x8000000D}));
    }
    EXPECT_EQ(fake(0x00118A90).calls[0].args, (std::vector<uint32_t>{0, 0, 0xF0, 0, 0, 0}));
    EXPECT_EQ(fake(0x000E2000).calls[0].arg(0), 38u);
    const std::vector<StateWrite> per_pass = {{0x4035C, 0}, {0x40354, 0x207}};
    ASSERT_EQ(states_->pairs.size(), 8u);
    // The two state writes are made on every pass, including the three that draw nothing, so four
    // passes leave eight pairs.
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(states_->pairs[i], per_pass[i % 2]) << i;
    EXPECT_EQ(rd32(0x124490), 0u);
    EXPECT_EQ(rd32(0x124474), 0x207u);
    EXPECT_EQ(rd32(0x124190), 3u);
    EXPECT_EQ(rd32(0x124194), 3u);
    EXPECT_EQ(rd32(0x12419C), 1u);
    EXPECT_EQ(rd32(0x1241A0), 1u);
    EXPECT_EQ(rd32(0x12418C) & 1, 1u);
    ASSERT_EQ(fake(0x001160F0).calls.size(), 8u);
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(fake(0x001160F0).calls[i].arg(0), i % 2 ? 0u : 1u);
    // The timed switch: armed, then stepped with the film time each pass.
    EXPECT_EQ(rd32(kSwitch + 0x18), 1u);
    EXPECT_EQ(rdf(kSwitch + 0x1C), -1.0f);
    ASSERT_EQ(fake(0x000DB950).calls.size(), 4u);
    EXPECT_EQ(fake(0x000DB950).calls[0].ecx, kSwitch);
    // The film time runs from the pass after the first frame was shown.
    const float t3 = 0.0f, t4 = 0.0f + 0.03f;
    // The third pass still reports time 0, because no picture was complete before it. Its success
    // starts the clock, and the fourth pass reports one step of 0.03.
    EXPECT_EQ(fake(0x000DB950).calls[2].arg(0), f(t3));
    EXPECT_EQ(fake(0x000DB950).calls[3].arg(0), f(t4));
    // Sounds held and let go, the byte set meanwhile, the render byte
    // set and restored, the film closed.
    EXPECT_EQ(fake(0x000EC2F0).calls.at(0).ecx, kSoundEngine);
    EXPECT_EQ(fake(0x000EC350).calls.at(0).ecx, kSoundEngine);
    // Four passes and the fifth's start, where the end test stops the loop.
    EXPECT_EQ(fake(0x0012A146).calls.size(), 9u);
    EXPECT_EQ(fake(0x0012A146).calls[0].ecx, kSoundEngine);
    EXPECT_EQ(fake(0x000E3540).calls.size(), 5u);
    EXPECT_EQ(fake(0x000E8B20).calls.size(), 5u);
    EXPECT_EQ(fake(0x000E01C0).calls.size(), 1u);
    EXPECT_EQ(rd8(kPlaying), 0);
    ASSERT_EQ(fake(0x000DFFE0).calls.size(), 2u);
    EXPECT_EQ(fake(0x000DFFE0).calls[0].arg(0), 1u);
    EXPECT_EQ(fake(0x000DFFE0).calls[1].arg(0), 0u);
    EXPECT_EQ(player().close().calls.at(0).arg(0), kFilm);
    // The volume: current volume x factor x scale, truncated.
    EXPECT_EQ(player().volume().calls.at(0).args,
              (std::vector<uint32_t>{kFilm, 0,
                                     static_cast<uint32_t>(std::trunc(0.7 * static_cast<double>(0.9f) *
                                                                      static_cast<double>(1000.5f)))}));
    // The literal guards the formula above, which would otherwise be checked only against itself:
    // 0.7 x 0.9 x 1000.5 is 630.3, and the fraction is dropped.
    EXPECT_EQ(player().volume().calls[0].arg(2), 630u);

    // With the render byte already set it is left alone.
    fake(0x000DFFD0).returns_eax(1);
    // One frame is enough here: +8 goes from 1 to 2, which is +12 + 1. The count of two below is
    // left over from the first film, so this one added no call.
    player().frames(1, 1);
    EXPECT_EQ(play(kName, 1), 1u);
    EXPECT_EQ(fake(0x000DFFE0).calls.size(), 2u);
}

// A cue starts when its time lies between the previous and the current film time, both ends
// included. That is why the cue at 0 starts twice: it falls in (0, 0) and again at the lower end
// of (0, 0.03). The cue at 0.05 falls only in (0.03, 0.06). The film is asked for in capitals to
// go through the table's caseless lookup as well.
TEST_F(FilmPlayback, CuesStartWhenTheirTimeIsPassed) {
    entry(0, 0x00301000, "intro", {{5, 0.0f, 0.5f}, {6, 0.05f, 1.5f}, {7, 100.0f, 1.0f}, {-3, 0.0f, 1.0f}});
    ImagePlanter().cstr(kName, "INTRO");
    player().frames(1, 4);
    EXPECT_EQ(play(kName, 1), 1u);
    // Times per pass (t', t): (0, 0), (0, 0.03), (0.03, 0.06), (0.06, 0.09):
    // the cue at 0 starts on the first two passes, the one at 0.05 on the
    // third, the one at 100 never, a negative id never.
    const FakeFn& start = fake(0x000C3680);
    ASSERT_EQ(start.calls.size(), 3u);
    EXPECT_EQ(start.calls[0].args, (std::vector<uint32_t>{5, f(static_cast<float>(0.8 * static_cast<double>(0.5f)))}));
    EXPECT_EQ(start.calls[1].args, (std::vector<uint32_t>{5, f(static_cast<float>(0.8 * static_cast<double>(0.5f)))}));
    // The level is not limited to one: 0.8 x 1.5 is passed on as 1.2.
    EXPECT_EQ(start.calls[2].args, (std::vector<uint32_t>{6, f(static_cast<float>(0.8 * static_cast<double>(1.5f)))}));
    const FakeFn& level = fake(0x000C3170);
    ASSERT_EQ(level.calls.size(), 3u);
    EXPECT_EQ(level.calls[0].args, (std::vector<uint32_t>{0, 0, f(1.0f), 0, 1}));
    const FakeFn& print = fake(0x000E3CA0);
    ASSERT_EQ(print.calls.size(), 3u);
    // A float given to a printf-style routine is widened to double, so the start time takes two
    // argument words, the low half first.
    const uint64_t start_6 = std::bit_cast<uint64_t>(static_cast<double>(0.05f));
    EXPECT_EQ(print.calls[2].args, (std::vector<uint32_t>{kCueText, 6, static_cast<uint32_t>(start_6),
                                                          static_cast<uint32_t>(start_6 >> 32)}));
    EXPECT_EQ(rd32(kEntryWord), kTable);
    // Every frame decoded: the two textures take turns, each shown on the
    // pass after it was filled.
    for (uint32_t pass = 0; pass < 4; pass++) {
        EXPECT_EQ(fake(0x00118A70).calls[pass].arg(0), kSurface[1 - pass % 2]) << pass;
        EXPECT_EQ(fake(0x00117AD0).calls[pass].arg(1), kTexture[pass % 2]) << pass;
    }
    // The first pass has no finished picture to show, so four passes give three draws.
    EXPECT_EQ(draws_->draws.size(), 3u);
}

TEST_F(FilmPlayback, TheInMemoryFilmLoadsOpensDrawsAndCloses) {
    const uint32_t kBuffer = 0x00600000;
    ImagePlanter().cstr(kName, "menu");
    FakeFn& open_slot = fake(0x000E70D0);
    FakeFn& size = fake(0x000E70B0);
    FakeFn& read = fake(0x000E71A0);
    FakeFn& close_slot = fake(0x000E7170);
    open_slot.returns_eax(2);
    uint32_t closed_slot = 0;
    // The routine passes the address of its slot word, so the value is read during the call,
    // before that word can change or go out of use.
    close_slot.body([&](const FakeCall& c) { closed_slot = rd32(c.arg(0)); });
    const auto load = [&] {
        return GuestCall(0x000E9110).args({kName}).pops(0).result(Result::Al).run().eax & 0xFF;
    };
    const struct {
        uint32_t buffer, size, read;
        uint32_t answer;
        bool loaded;
    } cases[] = {
        {kBuffer, 0x80001, 1, 1, false},  // too large
        {kBuffer, 0x1000, 0, 1, false},   // the read delivers nothing
        {0, 0x1000, 1, 1, false},         // no buffer yet
        {kBuffer, 0x80000, 1, 1, true},
    };
    // A load answers 1 once the file has been opened, even when nothing was loaded; kMemLoaded
    // tells the difference. The size limit includes 0x80000 itself. The file is closed once in
    // every case, whether or not it was read. The case that succeeds has to stay last, because a
    // loaded film makes later loads return early without opening anything.
    for (const auto& c : cases) {
        wr32(kMemBuffer, c.buffer);
        size.returns_eax(c.size);
        read.returns_eax(c.read);
        const size_t reads = read.calls.size(), closes = close_slot.calls.size();
        EXPECT_EQ(load(), c.answer);
        EXPECT_EQ(rd8(kMemLoaded), c.loaded ? 1 : 0) << c.size;
        EXPECT_EQ(close_slot.calls.size(), closes + 1) << c.size;
        EXPECT_EQ(closed_slot, 2u);
        const bool reads_now = c.buffer != 0 && c.size <= 0x80000;
        EXPECT_EQ(read.calls.size(), reads + (reads_now ? 1 : 0)) << c.size;
        if (reads_now) {
            EXPECT_EQ(read.calls.back().args, (std::vector<uint32_t>{2, c.buffer, c.size}));
        }
    }
    EXPECT_EQ(guest_text(open_slot.calls[0].arg(0)), "Z:\\f\\menu.xmv");
    EXPECT_EQ(size.calls[0].arg(0), 2u);
    EXPECT_EQ(rdf(kOpacity), 1.0f);
    // Already loaded: the opacity back to one, nothing opened.
    wrf(kOpacity, 0.25f);
    EXPECT_EQ(load(), 1u);
    EXPECT_EQ(rdf(kOpacity), 1.0f);
    EXPECT_EQ(open_slot.calls.size(), 4u);

    // Open: once; then the frames.
    EXPECT_EQ(GuestCall(0x000E9200).pops(0).result(Result::Al).run().eax & 0xFF, 1u);
    EXPECT_EQ(player().open().calls.at(0).args, (std::vector<uint32_t>{kBuffer, 0x4000000}));
    EXPECT_EQ(rd32(kMemHandle), kFilm);
    EXPECT_EQ(rd8(kMemOpen), 1);
    EXPECT_EQ(rd8(kMemNoFrame), 1);
    // Opening again still answers 1, but the player is not asked a second time and the handle
    // stays as it was.
    EXPECT_EQ(GuestCall(0x000E9200).pops(0).result(Result::Al).run().eax & 0xFF, 1u);
    EXPECT_EQ(player().open().calls.size(), 1u);

    wrf(kOpacity, 0.5f);
    // The player's script position is never set back, so a script counts from the first decode of
    // the test; none has run yet here. The first frame fails and leaves the index at 0, the second
    // fills texture 1 and flips to it, and the third draws texture 1, fills texture 0 and flips
    // back.
    player().decode_answers({1, 0, 0});
    for (int frame = 0; frame < 3; frame++) GuestCall(0x000E9270).pops(0).result(Result::None).run();
    // Nothing drawn before the first frame: the first decode failed, the
    // second filled texture 1, drawn by the third.
    ASSERT_EQ(draws_->draws.size(), 1u);
    // The fraction is dropped, not rounded: 0.5 x 255.5 = 127.75 gives 127, so the vertex colour
    // is 0x7FFFFFFF.
    const uint32_t alpha = static_cast<uint32_t>(std::trunc(static_cast<double>(0.5f) * static_cast<double>(255.5f)));
    EXPECT_EQ(draws_->draws[0].vertices[0].colour, alpha << 24 | 0xFFFFFF);
    EXPECT_EQ(alpha, 127u);
    EXPECT_EQ(fake(0x00117AD0).calls.back().args, (std::vector<uint32_t>{0, kTexture[1]}));
    EXPECT_EQ(fake(0x00118A70).calls.back().arg(0), kSurface[0]);
    EXPECT_EQ(rd32(kMemTexture), 0u);
    EXPECT_EQ(rd8(kMemNoFrame), 0);
    // Below full opacity the frame is blended.
    const std::vector<StateWrite> per_frame = {{0x4035C, 0}, {0x40354, 0x207}, {0x40304, 1}};
    // Three frames make three writes each, even the two that draw nothing; the third write of each
    // group turns blending on.
    ASSERT_EQ(states_->pairs.size(), 9u);
    for (uint32_t i = 0; i < 9; i++) EXPECT_EQ(states_->pairs[i], per_frame[i % 3]) << i;
    EXPECT_EQ(rd32(0x12447C), 1u);
    // At full opacity (the image's one) it is not.
    wrf(kOpacity, 1.25f);
    states_->pairs.clear();
    GuestCall(0x000E9270).pops(0).result(Result::None).run();
    EXPECT_EQ(states_->pairs.size(), 2u);

    // Close: once.
    EXPECT_EQ(GuestCall(0x000E9240).pops(0).result(Result::Al).run().eax & 0xFF, 1u);
    EXPECT_EQ(player().close().calls.at(0).arg(0), kFilm);
    EXPECT_EQ(rd32(kMemHandle), 0u);
    EXPECT_EQ(rd8(kMemOpen), 0);
    // Closing twice is harmless but answers 0, unlike a second open, which answers 1.
    EXPECT_EQ(GuestCall(0x000E9240).pops(0).result(Result::Al).run().eax & 0xFF, 0u);
    const size_t decodes = player().decode().calls.size();
    GuestCall(0x000E9270).pops(0).result(Result::None).run();
    EXPECT_EQ(player().decode().calls.size(), decodes) << "closed: no frame";
}

// Each refusal comes from a different stage: opening before any load, a file that gives no slot, a
// path that is too long, and a player that turns the film down. All four answer 0.
TEST_F(FilmPlayback, InMemoryRefusals) {
    ImagePlanter().cstr(kName, "menu");
    FakeFn& open_slot = fake(0x000E70D0);
    open_slot.returns_eax(0);
    EXPECT_EQ(GuestCall(0x000E9200).pops(0).result(Result::Al).run().eax & 0xFF, 0u) << "not loaded";
    EXPECT_EQ(GuestCall(0x000E9110).args({kName}).pops(0).result(Result::Al).run().eax & 0xFF, 0u) << "no slot";
    EXPECT_EQ(open_slot.calls.size(), 1u);
    // Here 5 + 247 + 4 characters fill all 256 bytes and leave no room for the terminator. The
    // length is checked before the file is opened, so the slot count stays at one.
    ImagePlanter().cstr(kName, std::string(256 - 5 - 4, 'm'));
    EXPECT_EQ(GuestCall(0x000E9110).args({kName}).pops(0).result(Result::Al).run().eax & 0xFF, 0u) << "too long";
    EXPECT_EQ(open_slot.calls.size(), 1u);
    // The player refuses the film in memory.
    wr8(kMemLoaded, 1);
    // The load state is planted by hand, which skips the file steps and brings the open routine
    // straight to the player's refusal.
    wr32(kMemBuffer, heap(16));
    player().refuse_open(true);
    EXPECT_EQ(GuestCall(0x000E9200).pops(0).result(Result::Al).run().eax & 0xFF, 0u);
    EXPECT_EQ(rd8(kMemOpen), 0);
}

TEST_F(FilmPlayback, SmallQueries) {
    // The two words differ, so a routine that read its neighbour's word would be noticed.
    wr32(0x6B2CB8, 0x11112222);
    wr32(0x6B2CBC, 0x33334444);
    EXPECT_EQ(GuestCall(0x000E9030).pops(0).result(Result::Eax).run().eax, 0x11112222u);
    EXPECT_EQ(GuestCall(0x000E9040).pops(0).result(Result::Eax).run().eax, 0x33334444u);
    EXPECT_EQ(GuestCall(0x000E9100).ecx(0x00123400).pops(0).result(Result::Al).run().eax & 0xFF, 1u);
}

}  // namespace
