// The sound, music and stream commands: handles passed and pushed as raw
// float bits, the settings as one table with the planted no-number value,
// the music count report, modes and the message to a named object, the
// positional sound in its three forms (the range drawn once, the 2386
// variant, nil for other counts, a failed check and a missing name), and
// the stream with and without a player, held back, with nil at position 8.
#include <cmath>
#include <cstring>

#include "../script_commands/command_bench.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

// Commands that take a flag read this value as false: the row "five K2" expects a last word of 0,
// while NaN and 7 both give 1. The same number is false at positions 6 and 7 of the stream
// command.
const float kK2 = -2.5f;  // the bench's planted no-number value

// The tests call a handler by its address with script arguments, while FakeFn objects stand at the
// addresses of the engine routines and record the words they get. The results are then read from
// those records, the values pushed back to the script, report_ and print_.
class SoundCommands : public CommandBench {
protected:
    void SetUp() override {
        CommandBench::SetUp();
        // The expected texts below depend on these three formats. FormatsThatDoNotTakeTheirValues
        // overwrites them row by row, so they are planted here for every test and not once for the
        // suite.
        ImagePlanter()
            .cstr(0x0017AAF0, "music wants 4 or 5, got %d")
            .cstr(0x0017ABA4, "no stream for %s")
            .cstr(0x0017AB90, "stream: %s");
        alpha_ = object("alpha");
        // The name forms must find these numbers by themselves: the "three" rows expect 1.5, -2
        // and 8 as the sound's position, and the float at +0xFC in the word after it.
        place(alpha_, 1.5f, -2.0f, 8.0f);
        wr32(alpha_ + 0xFC, bits(0.75f));
    }
    uint32_t alpha_ = 0;
};

TEST_F(SoundCommands, HandlesAndSettingsAsOneTable) {
    // Read as a float this is far below 1, so a handler that converted the number to an integer
    // would pass 0. Only a copy of the raw bits gives 0xFC5 to the callee.
    const uint32_t handle = 0x00000FC5;  // a tiny float's bits
    FakeFn stop(0x000C36E0, 0), live(0x000C36F0, 0), engine(0x000C3580, 0), pair(0x000EA550, 0), play(0x000EA5C0, 0),
        five(0x000C3930, 0);
    // Five words are recorded for every fake because the longest row wants five. Rows with fewer
    // compare just the leading words.
    for (FakeFn* f : {&stop, &live, &engine, &pair, &play, &five}) f->args(5);
    // Only the low byte is the answer. 0xFFFFFF01 has junk above a 1 and must push 1.0; 0x100 is
    // not zero as a whole but has a low byte of 0 and must push 0.0.
    live.body([&](const FakeCall& c) { g_eax = c.arg(0) == handle ? 0xFFFFFF01u : 0x100u; });
    struct Row {
        const char* name;
        uint32_t handler;
        std::vector<Arg> args;
        FakeFn* callee;
        std::vector<uint32_t> want;  // the callee's first words; empty: not called
        std::vector<float> pushed;
    };
    const float nan = std::nanf("");
    // Integers are cut toward zero, so -3.7 arrives as 0xFFFFFFFD (-3) and 2.9 as 2. A wrong count
    // or type leaves the callee uncalled, but "live two" must still push 0.0, so the script gets a
    // number either way.
    const Row rows[] = {
        {"stop", 0x000B3200, {num(from_bits(handle))}, &stop, {handle}, {}},
        {"stop a string", 0x000B3200, {str("x")}, &stop, {}, {}},
        {"live", 0x000B3250, {num(from_bits(handle))}, &live, {handle}, {1.0f}},
        {"ended: low byte 0", 0x000B3250, {num(from_bits(handle + 1))}, &live, {handle + 1}, {0.0f}},
        {"live two: 0", 0x000B3250, {num(1), num(2)}, &live, {}, {0.0f}},
        {"engine", 0x000B33D0, {num(-3.7f), num(0.5f)}, &engine, {0xFFFFFFFD, bits(0.5f)}, {}},
        {"pair", 0x000B3450, {num(1.5f), num(-2.0f)}, &pair, {bits(1.5f), bits(-2.0f)}, {}},
        {"play parameter", 0x000B34C0, {num(0.25f)}, &play, {bits(0.25f)}, {}},
        {"five K2", 0x000B3660, {num(2.9f), num(3), num(0.5f), num(0.25f), num(kK2)}, &five, {2, 3, bits(0.5f), bits(0.25f), 0}, {}},
        {"five NaN", 0x000B3660, {num(2), num(3), num(0.5f), num(0.25f), num(nan)}, &five, {2, 3, bits(0.5f), bits(0.25f), 1}, {}},
        {"five other", 0x000B3660, {num(2), num(3), num(0.5f), num(0.25f), num(7)}, &five, {2, 3, bits(0.5f), bits(0.25f), 1}, {}},
        {"five four", 0x000B3660, {num(2), num(3), num(0.5f), num(0.25f)}, &five, {}, {}},
    };
    for (const Row& row : rows) {
        // Several rows share one fake, so calls left from an earlier row would spoil the count.
        row.callee->calls.clear();
        const Call c = call(row.handler, row.args);
        // A handler returns in eax how many values it pushed, so the size of the expected list
        // checks both.
        EXPECT_EQ(c.eax, row.pushed.size()) << row.name;
        EXPECT_EQ(numbers(c), row.pushed) << row.name;
        if (row.want.empty()) {
            EXPECT_TRUE(row.callee->calls.empty()) << row.name;
        } else {
            // This must be an ASSERT: the next line reads calls[0], which does not exist if the
            // callee was not reached.
            ASSERT_EQ(row.callee->calls.size(), 1u) << row.name;
            const std::vector<uint32_t> head(row.callee->calls[0].args.begin(), row.callee->calls[0].args.begin() + row.want.size());
            EXPECT_EQ(head, row.want) << row.name;
        }
    }
}

TEST_F(SoundCommands, MusicModesCountsAndTheMessage) {
    FakeFn music(0x000C31C0, 0), post(0x000C7100, 8);
    music.args(4);
    post.args(2);
    report_.clear();
    // Three arguments fail the count check before anything plays, and the planted format receives
    // the count, 3.
    call(0x000B3510, {str("theme"), num(1), num(1)});
    ASSERT_EQ(report_.size(), 1u);
    EXPECT_EQ(report_[0], "music wants 4 or 5, got 3");
    EXPECT_TRUE(music.calls.empty());
    struct Row {
        const char* name;
        std::vector<Arg> args;
        uint32_t mode, flag;
        bool message;
    };
    // The second argument becomes the mode, with 0 and -0.5 both giving 1 and 2 staying 2. The
    // third is cut to an integer and sets the flag when not zero: 0.4 gives 0, -1 gives 1. A fifth
    // argument may be a number or a name, but only the name of an existing object sends the
    // message; the other two cases are accepted without a report.
    const Row rows[] = {
        {"a -0.5, b 0.4", {str("theme"), num(-0.5f), num(0.4f), num(7)}, 1, 0, false},
        {"a 2, b 1", {str("theme"), num(2), num(1), num(7)}, 2, 1, false},
        {"a fifth number", {str("theme"), num(0), num(-1), num(7), num(5)}, 1, 1, false},
        {"a fifth name", {str("theme"), num(0), num(0), num(7), str("alpha")}, 1, 0, true},
        {"a fifth nobody", {str("theme"), num(0), num(0), num(7), str("nobody")}, 1, 0, false},
    };
    for (const Row& row : rows) {
        music.calls.clear();
        post.calls.clear();
        report_.clear();
        EXPECT_EQ(call(0x000B3510, row.args).eax, 0u) << row.name;
        EXPECT_TRUE(report_.empty()) << row.name;
        ASSERT_EQ(music.calls.size(), 1u) << row.name;
        EXPECT_EQ(guest_text(music.calls[0].arg(0)), "theme") << row.name;
        EXPECT_EQ(music.calls[0].arg(1), row.mode) << row.name;
        EXPECT_EQ(music.calls[0].arg(2), row.flag) << row.name;
        EXPECT_EQ(music.calls[0].arg(3), 7u) << row.name;
        ASSERT_EQ(post.calls.size(), row.message ? 1u : 0u) << row.name;
        if (row.message) {
            EXPECT_EQ(post.calls[0].ecx, 0x0043C628u);
            EXPECT_EQ(post.calls[0].args, (std::vector<uint32_t>{alpha_, 40}));
            // The message has to go out before the music call; swapping the two would still pass
            // the checks on their words.
            EXPECT_EQ(call_order({&post, &music}), (std::vector<uint32_t>{0x000C7100, 0x000C31C0}));
        }
    }
    music.calls.clear();
    // The count of four is right here, so the single report comes from the number standing where
    // the track's name belongs.
    call(0x000B3510, {num(1), num(0), num(0), num(7)});
    EXPECT_TRUE(music.calls.empty());
    EXPECT_EQ(report_.size(), 1u);
}

TEST_F(SoundCommands, PositionalSoundInItsThreeForms) {
    // A NaN never compares equal to itself, so the result is checked below by tag and payload
    // bits, not as a float. Any arithmetic on the handle on its way to the script could also
    // change its bits.
    const uint32_t played = 0x7FC00ABC;  // a handle whose bits are a NaN's
    FakeFn ten(0x000C3B90, 0), nine(0x000C3BF0, 0), random(0x000F8980, 0);
    ten.args(10).returns_eax(played);
    nine.args(9).returns_eax(0x12);
    // The routine answers on the floating-point stack. With 0.25 the range 2 to 6 gives 2 + 0.25 *
    // (6 - 2) = 3.0, the third word of the row "eight".
    random.body([](const FakeCall&) { vavodo_fpush(0.25); });
    const uint32_t one = bits(1.0f), zero = bits(0.0f), minus = bits(-1.0f);
    struct Row {
        const char* name;
        std::vector<Arg> args;
        FakeFn* callee;
        std::vector<uint32_t> want;
        size_t draws;
        uint32_t pushed;
    };
    // The callee's order differs from the script's: argument 5 becomes the second word, the
    // position words four to six, and argument 6 the eighth. Without a range the third word is 0
    // and no random number is drawn; equal ends still draw once. In the name form the eighth word
    // is -1. Sound 2386 goes to the other routine, which takes one trailing zero less.
    const Row rows[] = {
        {"eight", {num(7), num(1), num(2), num(3), num(0.5f), num(9), num(2), num(6)}, &ten,
         {7, bits(0.5f), bits(3.0f), bits(1), bits(2), bits(3), one, bits(9), 0, 0}, 1, played},
        {"eight, 7 = 8", {num(7), num(1), num(2), num(3), num(0.5f), num(9), num(1.1f), num(1.1f)}, &ten,
         {7, bits(0.5f), bits(1.1f), bits(1), bits(2), bits(3), one, bits(9), 0, 0}, 1, played},
        {"six", {num(8), num(1), num(2), num(3), num(0.5f), num(9)}, &ten,
         {8, bits(0.5f), zero, bits(1), bits(2), bits(3), one, bits(9), 0, 0}, 0, played},
        {"six, 2386", {num(2386), num(1), num(2), num(3), num(0.5f), num(9)}, &nine,
         {2386, bits(0.5f), zero, bits(1), bits(2), bits(3), one, bits(9), 0}, 0, 0x12},
        {"three", {str("alpha"), num(2387), num(0.5f)}, &ten,
         {2387, bits(0.5f), zero, bits(1.5f), bits(-2.0f), bits(8.0f), bits(0.75f), minus, 0, 0}, 0, played},
        {"three, 2386", {str("alpha"), num(2386), num(0.5f)}, &nine,
         {2386, bits(0.5f), zero, bits(1.5f), bits(-2.0f), bits(8.0f), bits(0.75f), minus, 0}, 0, 0x12},
    };
    for (const Row& row : rows) {
        ten.calls.clear();
        nine.calls.clear();
        random.calls.clear();
        const Call c = call(0x000B3760, row.args);
        EXPECT_EQ(c.eax, 1u) << row.name;
        ASSERT_EQ(row.callee->calls.size(), 1u) << row.name;
        EXPECT_EQ(row.callee->calls[0].args, row.want) << row.name;
        // The sum shows that the other routine stayed silent, which the check on row.callee alone
        // would miss.
        EXPECT_EQ(ten.calls.size() + nine.calls.size(), 1u) << row.name;
        EXPECT_EQ(random.calls.size(), row.draws) << row.name;
        ASSERT_EQ(c.pushed.size(), 1u) << row.name;
        EXPECT_EQ(c.pushed[0].tag, kTagNumber) << row.name;
        EXPECT_EQ(c.pushed[0].payload, row.pushed) << row.name;
    }
    // Another count, a failed check, a missing name: nil, nothing played.
    ten.calls.clear();
    report_.clear();
    // Four arguments and none match no form. Unlike the music command, this one answers a wrong
    // count with nil and no report.
    for (const std::vector<Arg>& args : std::vector<std::vector<Arg>>{{num(7), num(1), num(2), num(3)}, {}}) {
        const Call c = call(0x000B3760, args);
        ASSERT_EQ(c.pushed.size(), 1u);
        EXPECT_EQ(c.pushed[0].tag, kTagNil);
    }
    EXPECT_TRUE(report_.empty());
    // The first two calls have a valid count but a wrong type and account for the two reports
    // below. The third passes its checks and fails only at the name lookup, which is silent.
    for (const std::vector<Arg>& args : std::vector<std::vector<Arg>>{
             {num(7), num(1), str("x"), num(3), num(0.5f), num(9)}, {num(2), num(2), num(0.5f)}, {str("nobody"), num(2), num(0.5f)}}) {
        const Call c = call(0x000B3760, args);
        EXPECT_EQ(c.eax, 1u);
        ASSERT_EQ(c.pushed.size(), 1u);
        EXPECT_EQ(c.pushed[0].tag, kTagNil);
    }
    EXPECT_EQ(report_.size(), 2u);
    EXPECT_TRUE(ten.calls.empty());
    EXPECT_TRUE(random.calls.empty());
}

// The image's formats of the music count report and the stream's two debug
// lines that do not take their values: the count's message is left empty
// (the report still goes out, nothing is played; one of the buffer's 255
// characters is the longest and is not cut, one more is), a stream line is
// left out; nothing is played either way.
TEST_F(SoundCommands, FormatsThatDoNotTakeTheirValues) {
    // The player fake answers 0xFFFFFF00, whose low byte is 0, so the stream command takes its
    // path without a player and prints both debug lines.
    FakeFn music(0x000C31C0, 0), player(0x000C3A70, 0), status(0x000C3A80, 0), stream(0x000C3AC0, 0);
    music.args(4);
    status.args(1);
    stream.args(7);
    player.returns_eax(0xFFFFFF00);
    // The report has one integer to offer. "%s" would use the 3 as a pointer, "%n" would write
    // through an argument that was not given, and "%f" wants a double, so each of these gives an
    // empty message.
    const struct {
        const char* format;
        std::string message;
    } counts[] = {
        {"got %d", "got 3"},
        {"got %s", ""},
        {"got %d%n", ""},
        {"%f", ""},
    };
    for (const auto& row : counts) {
        SCOPED_TRACE(row.format);
        ImagePlanter().cstr(0x0017AAF0, row.format);
        report_.clear();
        call(0x000B3510, {str("theme"), num(1), num(1)});
        ASSERT_EQ(report_.size(), 1u);
        EXPECT_EQ(report_[0], row.message);
        EXPECT_TRUE(music.calls.empty());
    }
    // The message of 254 characters and the count: the buffer's 255; one
    // character more is cut (the old buffer held 128).
    ImagePlanter().cstr(0x0017AAF0, std::string(254, 'm') + "%d");
    report_.clear();
    call(0x000B3510, {str("theme"), num(1), num(1)});
    ASSERT_EQ(report_.size(), 1u);
    // 254 characters and the one digit make exactly 255, so the count is still there.
    EXPECT_EQ(report_[0], std::string(254, 'm') + "3");
    ImagePlanter().cstr(0x0017AAF0, std::string(255, 'm') + "%d");
    report_.clear();
    call(0x000B3510, {str("theme"), num(1), num(1)});
    ASSERT_EQ(report_.size(), 1u);
    // 255 characters and the digit would make 256, so the digit is what gets lost.
    EXPECT_EQ(report_[0], std::string(255, 'm'));
    const std::vector<Arg> stream_args = {str("wind"), num(1), num(2),    num(3),   num(0.5f),
                                          num(kK2),    num(1), str("a"), num(4.8f)};
    // The printed list holds the addresses of the formats that went out, which shows that each
    // line is judged alone: a bad one drops out and the other is still printed.
    const struct {
        const char* no_stream;
        const char* status_line;
        std::vector<uint32_t> printed;
    } lines[] = {
        {"no stream for %s", "stream: %s", {0x0017ABA4, 0x0017AB90}},
        {"no stream for %d", "stream: %s", {0x0017AB90}},
        {"no stream for %s", "stream: %s %s", {0x0017ABA4}},
        {"%n", "%f", {}},
    };
    for (const auto& row : lines) {
        SCOPED_TRACE(std::string(row.no_stream) + " / " + row.status_line);
        ImagePlanter().cstr(0x0017ABA4, row.no_stream).cstr(0x0017AB90, row.status_line);
        print_->calls.clear();
        call(0x000B3F30, stream_args);
        std::vector<uint32_t> printed;
        for (const FakeCall& c : print_->calls) printed.push_back(c.arg(0));
        EXPECT_EQ(printed, row.printed);
        EXPECT_TRUE(stream.calls.empty());
    }
}

TEST_F(SoundCommands, NamedStream) {
    FakeFn player(0x000C3A70, 0), status(0x000C3A80, 0), stream(0x000C3AC0, 0), note(0x000DBB50, 0);
    // The command must pass a buffer that already starts with a zero byte, so it reads as empty
    // text if nothing is written. The word 0x00006B6F is stored low byte first as "o", "k" and two
    // zeros.
    status.args(1).body([](const FakeCall& c) {
        EXPECT_EQ(rd8(c.arg(0)), 0u);
        wr32(c.arg(0), 0x00006B6F);  // "ok"
    });
    stream.args(7);
    note.args(1);
    std::vector<float> position;
    // The second word is a pointer to four floats. They are copied during the call because that
    // memory may hold something else once the handler has returned.
    stream.body([&](const FakeCall& c) {
        position.clear();
        for (uint32_t k = 0; k < 4; k++) position.push_back(rdf(c.arg(1) + 4 * k));
    });
    // Only positions 7 and 8 vary between the calls; the other seven arguments stay fixed.
    auto args = [](Arg eighth, float flag7) {
        return std::vector<Arg>{str("wind"), num(1), num(2), num(3), num(0.5f), num(kK2), num(flag7), eighth, num(4.8f)};
    };
    // No player: two debug lines, nothing played.
    player.returns_eax(0xFFFFFF00);
    print_->calls.clear();
    call(0x000B3F30, args(str("alpha"), 1));
    ASSERT_EQ(print_->calls.size(), 2u);
    EXPECT_EQ(guest_text(print_->calls[0].arg(0)), "no stream for %s");
    EXPECT_EQ(guest_text(print_->calls[0].arg(1)), "wind");
    EXPECT_EQ(guest_text(print_->calls[1].arg(0)), "stream: %s");
    EXPECT_EQ(guest_text(print_->calls[1].arg(1)), "ok");
    EXPECT_TRUE(stream.calls.empty());
    // A player: the target named at 8, flag 7 notes the name.
    player.returns_eax(1);
    call(0x000B3F30, args(str("alpha"), 1));
    ASSERT_EQ(stream.calls.size(), 1u);
    // This reference points into the recorded calls, so it is read before the next stream call
    // adds a record and could invalidate it.
    const FakeCall& s = stream.calls[0];
    EXPECT_EQ(guest_text(s.arg(0)), "wind");
    // The script gives three coordinates; the command adds the 1 as fourth.
    EXPECT_EQ(position, (std::vector<float>{1, 2, 3, 1}));
    // In order: the 0.5, a 0 for kK2 at position 6, the flag from position 7, the object found by
    // name, and 4.8 cut to 4.
    EXPECT_EQ((std::vector<uint32_t>{s.arg(2), s.arg(3), s.arg(4), s.arg(5), s.arg(6)}),
              (std::vector<uint32_t>{bits(0.5f), 0, 1, alpha_, 4}));
    ASSERT_EQ(note.calls.size(), 1u);
    EXPECT_EQ(guest_text(note.calls[0].arg(0)), "wind");
    // Nil or a number nobody has at 8: target 0; flag 7 false notes nothing.
    call(0x000B3F30, args(nil(), kK2));
    call(0x000B3F30, args(num(12), 1));
    ASSERT_EQ(stream.calls.size(), 3u);
    EXPECT_EQ(stream.calls[1].arg(5), 0u);
    EXPECT_EQ(stream.calls[1].arg(4), 0u);
    EXPECT_EQ(stream.calls[2].arg(5), 0u);
    // One note came from the first call and one from the call with the number 12; the nil call had
    // its flag off.
    EXPECT_EQ(note.calls.size(), 2u);
    // Each stream byte alone holds it back; a failed check plays nothing.
    for (uint32_t at : {0x006B73E8u, 0x006B2D40u}) {
        wr8(at, 1);
        call(0x000B3F30, args(str("alpha"), 1));
        // The byte is cleared again so that the next one is tested alone and the failed checks
        // below are not hidden by a stream already held back.
        wr8(at, 0);
    }
    // First the right count with a string in the last place, then only eight arguments. The total
    // of three streams must survive both, as well as the two held-back calls.
    std::vector<Arg> bad = args(nil(), 1);
    bad[8] = str("x");
    call(0x000B3F30, bad);
    bad.pop_back();
    call(0x000B3F30, bad);
    EXPECT_EQ(stream.calls.size(), 3u);
}

// GoogleTest runs suites whose names end in DeathTest before the others, which is why this test
// has its own class.
class SoundCommandsDeathTest : public SoundCommands {};

TEST_F(SoundCommandsDeathTest, InnerEntriesAreUnreached) {
    // Both addresses lie past the start of a command tested above: the first after the stop
    // command at 0x000B3200, the second after the positional sound at 0x000B3760.
    expect_unreached({0x000B3237, 0x000B37CE});
}

}  // namespace
