// The voice processor's switch-driven diagnostics on fabricated voice lists:
// gain and rate statistics, voice lifetimes, stream snapshots and the
// idle-voice count of the method statistics.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "apu_fixture.h"
#include "audio/apu_vp_diag.h"
#include "runtime/clock.h"
#include "runtime/env.h"

using apu_test::ApuTest;
using apu_test::kSge;

namespace VAVODO_TEST_FILE {

// Buffer offsets resolve through the table at kSge, whose first entry SetUp points at this page. A
// voice's 64 mono 16-bit samples take 128 bytes from kBase, 0x800 to 0x87F, so a single entry
// covers them.
constexpr uint32_t kPage0 = 0x00402000;
constexpr uint32_t kFmtPcm16 = 0x50000000;
constexpr uint32_t kLoop = 1u << 25, kStream = 1u << 24, kPersistent = 1u << 23;
// The largest 12-bit attenuation stands for no sound at all. Smaller values n give a gain of
// 10^(-n/1280): 0 is full volume, 1280 is 0.1 and 2560 is 0.01.
constexpr uint32_t kSilent = 0xFFF;
constexpr uint32_t kBase = 0x800;

// The order matters: only() pairs bit i of an APU_DIAG_ mask with entry i. Its loop bound and the
// SavedSettings member both assume four entries, so a new switch has to be added in all three
// places.
const char* const kSwitches[] = {"VAVODO_APU_GSTAT", "VAVODO_APU_LIFELOG", "VAVODO_APU_STREAMLOG",
                                 "VAVODO_APU_PIOSTAT"};

// A millisecond clock that only moves when a test moves it, and never back:
// the method statistics keep their window start across tests.
uint64_t s_ms = 5000000;
uint64_t fake_ms() { return s_ms; }

std::string fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
// vsnprintf cuts the text at 511 characters, so a longer expected string would come out short and
// no longer match.
std::string fmt(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// The using declarations make these helpers public because the lambdas in gstat_case and
// restart_case call them through a DiagTest& from outside the class.
class DiagTest : public ApuTest {
public:
    using ApuTest::link;
    using ApuTest::pitch;
    using ApuTest::set_word;
    using ApuTest::volumes;
    using ApuTest::word;

    void SetUp() override {
        ApuTest::SetUp();
        set_phys32(kSge, kPage0);
        // With the end marker in the list registers, a frame finds voices only on the lists a test
        // fills with link().
        for (const auto& row : voice_list_regs)
            for (uint32_t r : row) state->regs[r] = APU_NO_VOICE;
        xbox_apu_3d_gain = 1.0f;
        xbox_apu_stream_gain = 1.0f;
        // The ring, its counter and g_apu_offra are globals that outlive a test. LifeTest compares
        // the method dump and the "+0" caller literally, so entries left by an earlier test could
        // break the match.
        memset(g_apu_mring, 0, sizeof g_apu_mring);
        g_apu_mn = 0;
        memset(g_apu_offra, 0, sizeof g_apu_offra);
        mk_clock_override_for_tests(fake_ms);
        // Close the method statistics' current window so that no earlier
        // test's counts come out in this one.
        s_ms += 10000;
        ::testing::internal::CaptureStderr();
        // The clock already stands a full window further on, so this call makes the old window
        // end. What it prints is captured and dropped, and the clock override has to be in place
        // before it.
        apu_piostat_count(0);
        ::testing::internal::GetCapturedStderr();
        // A test of one diagnostic calls only() again with its own mask, since the lines of all
        // four would otherwise end up in the same capture.
        only(APU_DIAG_GSTAT | APU_DIAG_LIFELOG | APU_DIAG_STREAMLOG | APU_DIAG_PIOSTAT);
    }
    void TearDown() override {
        mk_clock_override_for_tests(nullptr);
        ApuTest::TearDown();
    }

    // Sets exactly the switches in `mask` and starts the diagnostics afresh.
    void only(int mask) {
        // A clear bit passes nullptr rather than "0". A mask of 5, for example, sets entries 0 and
        // 2 to "1" and passes nullptr for entries 1 and 3.
        for (int i = 0; i < 4; i++) apu_test::set_setting(kSwitches[i], (mask >> i) & 1 ? "1" : nullptr);
    }

    apu_test::SavedSettings saved{kSwitches[0], kSwitches[1], kSwitches[2], kSwitches[3]};

    // A looping buffer voice at kBase: slot 0 at full volume into bin 0,
    // slot i into bin i, every other slot silent.
    void voice(uint32_t v, uint32_t format = kFmtPcm16 | kLoop) {
        // Bin numbers are five bits wide. Slots 0 to 2 start at bits 0, 5 and 10, slots 3 to 5 at
        // bits 16, 21 and 26, and bit 15 is left out. Slots 6 and 7 sit in the low ten bits of the
        // format word.
        set_word(v, 0x00, 0 | 1 << 5 | 2 << 10 | 3 << 16 | 4 << 21 | 5 << 26);
        set_word(v, VD_FMT, format | 6 | 7 << 5);
        set_word(v, VD_ENV0, 0);
        set_word(v, VD_STATE, VS_ACTIVE | VS_NEW);
        set_word(v, VD_BASE, kBase);
        // The end is the index of the last frame, not a length, so 63 makes a loop of 64 frames.
        set_word(v, VD_END, 63);
        set_word(v, VD_LOOP, 0);
        set_word(v, VD_CUR, 0);
        set_word(v, VD_PREL, 0);
        set_word(v, VD_NEXT, APU_NO_VOICE);
        volumes(v, {0, kSilent, kSilent, kSilent, kSilent, kSilent, kSilent, kSilent});
    }
    void stream_voice(uint32_t v) {
        // A persistent stream without segments stays on and mixes silence.
        voice(v, kFmtPcm16 | kStream | kPersistent);
        state->ssl[v] = apu_voice_ssl{};
    }
    void sustain(uint32_t v, uint32_t level) {
        // A 5 in the top four bits is the sustain phase. The level in the top byte of VD_ENVA
        // counts in 255ths, so 51 scales the voice by 0.2. This write also drops VS_NEW.
        set_word(v, VD_STATE, VS_ACTIVE | 5u << 28);
        set_word(v, VD_ENVA, level << 24);
    }
    // The mixed samples are thrown away, as these tests read the diagnostics instead. The counter
    // rises after the call, so frame N is mixed while the counter reads N; the frame numbers in
    // the expected lines rely on that.
    void frame() {
        float bins[APU_BINS][APU_FRAME_SAMPLES] = {};
        mcpx_apu_vp_frame(state, bins);
        state->frame_counter++;
    }
    void frames(int n) {
        for (int i = 0; i < n; i++) frame();
    }
    static void capture() { ::testing::internal::CaptureStderr(); }
    static std::string captured() { return ::testing::internal::GetCapturedStderr(); }
};

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// --- gain and rate statistics -----------------------------------------------------

struct gstat_case {
    const char* name;
    std::function<void(DiagTest&)> change;  // between the first and second frame
    // Expected totals for the three frames of the first window. A single voice can add two to
    // `changed`, one for each of its first two slots.
    uint32_t changed, big, in_env, rate;
};
void PrintTo(const gstat_case& c, std::ostream* os) { *os << c.name; }

class GstatTest : public DiagTest, public ::testing::WithParamInterface<gstat_case> {};

std::string gstat_line(uint32_t frames, uint32_t changed, uint32_t big, uint32_t in_env, uint32_t rate) {
    return fmt("  [GSTAT] %u voice frames: gain changed %u (%u by over 1%%, %u in an envelope), rate changed %u\n",
               frames, changed, big, in_env, rate);
}

// The window is 10000 ms long: 9999 is still quiet and one more prints. The frame that prints is
// itself counted, hence 3 frames in the first line and 1 in the second. The change is counted
// once, because the third frame has the same gains as the second.
TEST_P(GstatTest, CountsOverTenSecondsThenRestarts) {
    const gstat_case& c = GetParam();
    only(APU_DIAG_GSTAT);
    voice(70);
    link(0, {70});
    capture();
    frame();
    c.change(*this);
    s_ms += 9999;
    frame();
    EXPECT_EQ(captured(), "") << "no line before 10 seconds";
    capture();
    s_ms += 1;
    frame();
    EXPECT_EQ(captured(), gstat_line(3, c.changed, c.big, c.in_env, c.rate));
    capture();
    s_ms += 10000;
    frame();
    EXPECT_EQ(captured(), gstat_line(1, 0, 0, 0, 0));
}

// The numbers are changed, big, in_env and rate. Attenuation 5 gives a gain of about 0.991, a step
// under 1%, and 7 gives about 0.987, a step over it. In BothFirstSlots slot 0 falls to 0.1 and
// slot 1 rises from silence to 1.0, so both columns read 2.
INSTANTIATE_TEST_SUITE_P(
    Changes, GstatTest,
    ::testing::Values(
        gstat_case{"Unchanged", [](DiagTest&) {}, 0, 0, 0, 0},
        gstat_case{"LargeGainChange",
                   [](DiagTest& t) { t.volumes(70, {1280, kSilent, kSilent, kSilent, kSilent, kSilent, kSilent, kSilent}); },
                   1, 1, 0, 0},
        // 10^(-5/1280) and 10^(-7/1280) sit either side of a 1% step from 1.0.
        gstat_case{"JustUnderOnePercent",
                   [](DiagTest& t) { t.volumes(70, {5, kSilent, kSilent, kSilent, kSilent, kSilent, kSilent, kSilent}); },
                   1, 0, 0, 0},
        gstat_case{"JustOverOnePercent",
                   [](DiagTest& t) { t.volumes(70, {7, kSilent, kSilent, kSilent, kSilent, kSilent, kSilent, kSilent}); },
                   1, 1, 0, 0},
        gstat_case{"BothFirstSlots",
                   [](DiagTest& t) { t.volumes(70, {1280, 0, kSilent, kSilent, kSilent, kSilent, kSilent, kSilent}); },
                   2, 2, 0, 0},
        gstat_case{"OtherSlotsIgnored",
                   [](DiagTest& t) { t.volumes(70, {0, kSilent, 0, 0, 0, 0, 0, 0}); }, 0, 0, 0, 0},
        gstat_case{"InAnEnvelope", [](DiagTest& t) { t.sustain(70, 51); }, 1, 1, 1, 0},
        gstat_case{"Rate", [](DiagTest& t) { t.pitch(70, 4096); }, 0, 0, 0, 1}),
    [](const ::testing::TestParamInfo<gstat_case>& info) { return std::string(info.param.name); });

// --- voice lifetimes --------------------------------------------------------------

enum class ends { dropped, paused, switched_off };

struct life_case {
    const char* name;
    uint32_t format;
    // At least 2, because the test mixes two frames before its methods and then `mixed - 2` more.
    int mixed;     // frames mixed before the lifetime ends
    ends how;
    const char* tail;  // the line after "off <caller>"
    // The cases place the dump with a voice that leaves its list while active and not paused. Five
    // mixed frames bring one and three do not; a paused or switched-off voice has none even after
    // five.
    bool dump;
};
void PrintTo(const life_case& c, std::ostream* os) { *os << c.name; }

class LifeTest : public DiagTest, public ::testing::WithParamInterface<std::tuple<life_case, uint32_t>> {};

TEST_P(LifeTest, LifetimeIsPrintedThreeFramesAfterTheLastMix) {
    const life_case& c = std::get<0>(GetParam());
    const uint32_t first = std::get<1>(GetParam());
    only(APU_DIAG_LIFELOG);
    voice(70, c.format);
    if (c.format & kStream) stream_voice(70);
    // Voice 71 takes over list 0 in the dropped case. Being idle it adds no lifetime of its own,
    // and its number is the 0047 in the dump's "lists" line.
    voice(71);
    set_word(71, VD_STATE, 0);  // idle
    link(0, {70});
    // With first = 0xFFFFFFFE and five mixed frames, the voice plays in frames FFFFFFFE, FFFFFFFF,
    // 0, 1 and 2 and is printed in frame 5. Frame distances therefore have to be taken as unsigned
    // differences, never by comparing the counters.
    state->frame_counter = first - 1;
    method(0x2F8, 70);  // before the lifetime: not shown
    state->frame_counter = first;
    capture();
    frames(2);
    method(0x37C, 0x00100000);
    // The low half holds slot 0's attenuation above four other bits: 0x500F >> 4 is 0x500, or
    // 1280. The level falls from 0.5 to 0.05, under a quarter of the peak, so just the first two
    // frames count as loud and the line reads "2 0.5000" whatever `mixed` is.
    method(0x360, 0xFFFF500F);  // slot 0 down to 0.1 (volume methods are not in the ring)
    frames(c.mixed - 2);
    switch (c.how) {
    case ends::dropped: link(0, {71}); break;
    case ends::paused: method(0x140, 70 | 1u << 18); break;
    case ends::switched_off: method(0x128, 70); break;
    }
    frames(2);
    EXPECT_EQ(captured(), "") << "still within two frames of the last mix";
    capture();
    frame();
    std::string log = captured();
    // The last mix is frame first + mixed - 1, so the line comes three frames later. "called 3" in
    // the tails is the same distance; the paused voice stays on its list and shows 0.
    uint32_t now = first + c.mixed + 2;

    std::string head = fmt("  [LIFE] %06X %d 2 0.5000 st%d off ", kBase, c.mixed, (c.format & kStream) ? 1 : 0);
    ASSERT_EQ(log.rfind(head, 0), 0u) << log;
    size_t eol = log.find('\n');
    ASSERT_NE(eol, std::string::npos);
    std::string line = log.substr(0, eol + 1);
    // The caller's value can't be known beforehand, so it is cut out as the text up to the next
    // space and checked apart from the rest of the line.
    std::string caller = line.substr(head.size(), line.find(' ', head.size()) - head.size());
    if (c.how == ends::switched_off)
        EXPECT_NE(caller, "+0") << "the switch-off caller is recorded";
    else
        EXPECT_EQ(caller, "+0");
    EXPECT_EQ(line.substr(head.size() + caller.size()), std::string(" ") + c.tail + "\n");

    std::string dump;
    if (c.dump)
        dump = fmt("    voice 70 last played frame %u (now %u); methods:\n", first + c.mixed - 1, now) +
               fmt("      %u 037C 00100000 cv 70\n", first + 2) + "    lists 2D 0047 3D FFFF MP FFFF\n";
    EXPECT_EQ(log.substr(eol + 1), dump);

    // Closed: nothing more about it.
    capture();
    frames(5);
    EXPECT_EQ(captured(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Ends, LifeTest,
    ::testing::Combine(
        ::testing::Values(
            life_case{"DroppedFromItsList", kFmtPcm16 | kLoop, 5, ends::dropped, "act1 pau0 called 3", true},
            life_case{"DroppedStream", kFmtPcm16 | kStream | kPersistent, 5, ends::dropped, "act1 pau0 called 3",
                      true},
            life_case{"DroppedAfterThreeFrames", kFmtPcm16 | kLoop, 3, ends::dropped, "act1 pau0 called 3", false},
            life_case{"Paused", kFmtPcm16 | kLoop, 5, ends::paused, "act1 pau1 called 0", false},
            life_case{"SwitchedOff", kFmtPcm16 | kLoop, 5, ends::switched_off, "act0 pau0 called 3", false}),
        // Frame counters wrap during a lifetime too.
        ::testing::Values(100u, 0xFFFFFFFEu)),
    [](const ::testing::TestParamInfo<std::tuple<life_case, uint32_t>>& info) {
        // Each case runs with both start frames, and test names have to be unique within the
        // suite, so the wrapping one gets a suffix.
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) == 100 ? "" : "AcrossTheWrap");
    });

struct restart_case {
    const char* name;
    std::function<void(DiagTest&)> between;  // after two frames mixed
    // Has to stay below 3: after three frames without a mix the lifetime is closed by itself with
    // the longer "off" line.
    int gap;                                 // frames not mixed before the next mix
};
void PrintTo(const restart_case& c, std::ostream* os) { *os << c.name; }

class LifeRestartTest : public DiagTest, public ::testing::WithParamInterface<restart_case> {};

// A lifetime ended by a new mix gives the short line without the "off" part. With a gap of 0 it is
// the changed VD_BASE that ends it, and the line still shows the old buffer, kBase.
TEST_P(LifeRestartTest, PreviousLifetimeIsPrintedWhenTheVoiceIsMixedAgain) {
    const restart_case& c = GetParam();
    only(APU_DIAG_LIFELOG);
    voice(70);
    link(0, {70});
    capture();
    frames(2);
    c.between(*this);
    for (int i = 0; i < c.gap; i++) {
        link(0, {});
        frame();
    }
    link(0, {70});
    frame();
    EXPECT_EQ(captured(), fmt("  [LIFE] %06X 2 2 0.5000\n", kBase));
    // The new lifetime is followed on its own.
    uint32_t base = word(70, VD_BASE) & 0xFFFFFF;
    // WithAnotherBuffer has moved the voice to 0xC00, so the base read from the descriptor is
    // expected here. One frame was mixed in the new lifetime, which gives the counts "1 1".
    capture();
    link(0, {});
    frames(3);
    EXPECT_EQ(captured(), fmt("  [LIFE] %06X 1 1 0.5000 st0 off +0 act1 pau0 called 3\n", base));
}

INSTANTIATE_TEST_SUITE_P(
    Restarts, LifeRestartTest,
    ::testing::Values(restart_case{"AfterOneFrameGap", [](DiagTest&) {}, 1},
                      restart_case{"AfterTwoFrameGap", [](DiagTest&) {}, 2},
                      restart_case{"WithAnotherBuffer", [](DiagTest& t) { t.set_word(70, VD_BASE, 0xC00); }, 0}),
    [](const ::testing::TestParamInfo<restart_case>& info) { return std::string(info.param.name); });

// Eight voices end in the same frame after five mixed frames each, long enough for a dump. All
// eight lifetime lines appear but only six dumps. Voice 80 then ends the same way and gets none,
// so the allowance does not refill with time.
TEST_F(DiagTest, AtMostSixMethodDumpsInAll) {
    only(APU_DIAG_LIFELOG);
    std::vector<uint32_t> chain;
    for (uint32_t v = 70; v < 78; v++) {
        voice(v);
        chain.push_back(v);
    }
    link(0, chain);
    frames(5);
    link(0, {});
    capture();
    frames(3);
    std::string log = captured();
    EXPECT_EQ(count(log, "  [LIFE] "), 8u) << log;
    EXPECT_EQ(count(log, "    voice "), 6u) << log;
    EXPECT_EQ(count(log, "    lists "), 6u) << log;

    voice(80);
    link(0, {80});
    frames(5);
    link(0, {});
    capture();
    frames(3);
    log = captured();
    EXPECT_EQ(count(log, "  [LIFE] "), 1u) << log;
    EXPECT_EQ(count(log, "    voice "), 0u) << log;
}

// The walk meets voice 70 again and again within each frame. The expected "3 3" shows that further
// visits in the same frame add nothing to either count.
TEST_F(DiagTest, VoiceWalkedManyTimesInOneFrameCountsOneFrame) {
    only(APU_DIAG_LIFELOG);
    voice(70);
    link(0, {70});
    set_word(70, VD_NEXT, (word(70, VD_NEXT) & 0xFFFF0000u) | 70);  // loops onto itself
    frames(3);
    link(0, {});
    capture();
    frames(3);
    EXPECT_EQ(captured(), fmt("  [LIFE] %06X 3 3 0.5000 st0 off +0 act1 pau0 called 3\n", kBase));
}

TEST_F(DiagTest, LifetimeLevelsAreTheMeanOfTheFirstTwoSlotsTimesTheEnvelope) {
    only(APU_DIAG_LIFELOG);
    voice(70);
    // Slots 2 to 7 are at full volume as well; if they entered the mean, the level would differ
    // from (1 + 0.1) / 2 * 0.2 = 0.11.
    volumes(70, {0, 1280, 0, 0, 0, 0, 0, 0});  // (1 + 0.1) / 2
    sustain(70, 51);                           // x 0.2
    link(0, {70});
    frame();
    volumes(70, {2560, kSilent, 0, 0, 0, 0, 0, 0});  // below a quarter of the peak
    frames(2);
    link(0, {});
    capture();
    frames(3);
    EXPECT_EQ(captured(), fmt("  [LIFE] %06X 3 1 %.4f st0 off +0 act1 pau0 called 3\n", kBase, 0.11f));
}

// --- stream voice snapshots -------------------------------------------------------

struct stream_case {
    const char* name;
    uint32_t voice;
    bool hrtf;          // voices 0..63 mix slots 0..3 into the HRTF bins
    uint32_t sustain;   // 0: no envelope
    const char* shown;  // the fields after "voice %u "
};
void PrintTo(const stream_case& c, std::ostream* os) { *os << c.name; }

class StreamLogTest : public DiagTest, public ::testing::WithParamInterface<stream_case> {};

TEST_P(StreamLogTest, StreamVoicesAtMostEvery3000Frames) {
    const stream_case& c = GetParam();
    only(APU_DIAG_STREAMLOG);
    stream_voice(c.voice);
    volumes(c.voice, {0, 1280, 2560, kSilent, 0, 0, 0, 0});
    if (c.sustain) sustain(c.voice, c.sustain);
    // Voice 5 shows bins 9 and 10 from this table, while voice 80 shows 0 and 1 from its own
    // descriptor.
    for (uint8_t i = 0; i < 4; i++) state->hrtf_bins[i] = static_cast<uint8_t>(9 + i);
    voice(90);  // a buffer voice: never shown
    link(1, {c.voice, 90});
    auto line = [&](uint32_t frame) { return fmt("  [STREAMV] frame %u voice %u %s\n", frame, c.voice, c.shown); };

    // The first sighting prints at once, even at frame 0. After that the distance to the last
    // printed frame decides: 2999 is quiet, 3000 prints, and the next line is due at 6000.
    std::vector<std::pair<uint32_t, std::string>> steps = {
        {0, line(0)}, {1, ""}, {2999, ""}, {3000, line(3000)}, {3001, ""}, {5999, ""}, {6000, line(6000)},
    };
    for (const auto& [at, want] : steps) {
        state->frame_counter = at;
        capture();
        frame();
        EXPECT_EQ(captured(), want) << "frame " << at;
    }
    // Every voice has its own spacing.
    stream_voice(91);
    // Voice 91 is new at frame 6001 and prints immediately, while the first voice printed one
    // frame earlier and stays quiet.
    link(1, {c.voice, 91});
    state->frame_counter = 6001;
    capture();
    frame();
    EXPECT_EQ(captured(), fmt("  [STREAMV] frame 6001 voice 91 ba %06X env 1.000 vol 1.0000 0.0000 0.0000 0.0000 "
                              "bins 0 1\n",
                              kBase));
}

INSTANTIATE_TEST_SUITE_P(
    Voices, StreamLogTest,
    ::testing::Values(
        stream_case{"Submix", 80, false, 0, "ba 000800 env 1.000 vol 1.0000 0.1000 0.0100 0.0000 bins 0 1"},
        stream_case{"HrtfInAnEnvelope", 5, true, 51, "ba 000800 env 0.200 vol 1.0000 0.1000 0.0100 0.0000 bins 9 10"}),
    [](const ::testing::TestParamInfo<stream_case>& info) { return std::string(info.param.name); });

// --- method statistics --------------------------------------------------------------

TEST_F(DiagTest, IdleReportsCountAsMethodZero) {
    only(APU_DIAG_PIOSTAT);
    voice(71);
    set_word(71, VD_STATE, 0);
    link(0, {71});
    capture();
    frames(4);
    for (int i = 0; i < 5; i++) method(0x2F8, 3);
    for (int i = 0; i < 4; i++) method(0x120, 3);  // fewer than 5: not shown
    s_ms += 9999;
    frame();
    EXPECT_EQ(captured(), "");
    capture();
    s_ms += 1;
    frame();
    EXPECT_EQ(captured(), "  [PIOSTAT] method 0000: 0.6/s\n  [PIOSTAT] method 02F8: 0.5/s\n");
}

// --- all off -----------------------------------------------------------------------

TEST_F(DiagTest, SwitchesOffPrintNothing) {
    only(0);
    stream_voice(80);
    voice(81);
    voice(82);
    set_word(82, VD_STATE, 0);
    link(0, {80, 81, 82});
    capture();
    frames(6);
    EXPECT_EQ(g_apu_vp_diag.load(), 0);
    link(0, {82});
    s_ms += 10000;
    frames(4);
    EXPECT_EQ(captured(), "");
}

}  // namespace
