// The game's debug prints, text lookups and package chunks copied into the
// log, each through its override over the game's own body.
#include <memory>
#include <string>
#include <vector>

#include "hero_hook_test.h"
#include "mods/fixes/text_logs.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// The code addresses the print's lock slots are planted with.
constexpr uint32_t kEnterCode = 0x0016F000, kLeaveCode = 0x0016F010, kInitCode = 0x0016F020;
// The lookup log prints the word held here as the player.
constexpr uint32_t kPlayerWord = 0x0043B15C;

// Runs the game's print routines with their lock calls faked, and gives the lookup and chunk
// fixtures below the same clean start.
class TextLogs : public HeroHookTest {
protected:
    void SetUp() override {
        HeroHookTest::SetUp();
        // The text log keeps state from call to call, such as the keys it has listed, so it is
        // cleared on both sides of a test.
        text_logs_reset();
        ImagePlanter().words(0x0016FFA0, {kLeaveCode, kEnterCode, kInitCode});
    }
    void TearDown() override {
        text_logs_reset();
        // A lookup test raises this depth, which the base fixture is not relied on to put back.
        coop_depth = 0;
        HeroHookTest::TearDown();
    }
    uint32_t text(const std::string& s) {
        // One byte more than the text, for the terminator.
        const uint32_t p = heap(static_cast<uint32_t>(s.size()) + 1);
        ImagePlanter().cstr(p, s);
        return p;
    }
    // The debug print of `format` with `values`, through its row.
    void print(const std::string& format, std::initializer_list<uint32_t> values = {}) {
        FakeFn enter(kEnterCode, 4), leave(kLeaveCode, 4);
        std::vector<uint32_t> args{text(format)};
        args.insert(args.end(), values);
        // The caller clears the stack, so nothing is popped however many values follow the format.
        GuestCall(0x000E3CA0).args(args).pops(0).result(Result::None).run();
        // The body gives up its lock once per print, so this call is the proof that the override
        // went on to it.
        EXPECT_EQ(leave.calls.size(), 1u) << "the game's body ran";
    }
    void channel_print(const std::string& format) {
        GuestCall(0x000E5220).args({0, text(format)}).pops(0).result(Result::None).run();
    }
};

TEST_F(TextLogs, TheDebugPrintsAreLoggedWithLineBreaksAsBlanks) {
    set_switch("MK_GAMELOG", "1");
    struct Case {
        std::string format;
        std::initializer_list<uint32_t> values;
        std::string line;
    } cases[] = {
        {"level loaded\n", {}, "[GAME] level loaded \n"},
        {"a\rb\nc", {}, "[GAME] a b c\n"},
        {"id %d of %d", {7, 9}, "[GAME] id 7 of 9\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        LogLines log;
        print(c.format, c.values);
        EXPECT_EQ(log.text(), c.line);
    }
    LogLines log;
    channel_print("script\n");
    EXPECT_EQ(log.text(), "[GAMESCR] script \n");
}

TEST_F(TextLogs, AnEmptyTextWritesNothing) {
    set_switch("MK_GAMELOG", "1");
    LogLines log;
    // Both routes are tried, and neither may leave a bare tag in the log.
    print("");
    channel_print("");
    EXPECT_EQ(log.text(), "");
}

TEST_F(TextLogs, LongMessagesAreCutAsTheBodiesCutThem) {
    set_switch("MK_GAMELOG", "1");
    // 600 characters exceed both limits. The first print keeps 511 and the channel print 255, each
    // one short of a power of two, which leaves a byte for the terminator.
    const std::string long_text(600, 'x');
    {
        LogLines log;
        print(long_text);
        EXPECT_EQ(log.text(), "[GAME] " + std::string(511, 'x') + "\n");
    }
    LogLines log;
    channel_print(long_text);
    EXPECT_EQ(log.text(), "[GAMESCR] " + std::string(255, 'x') + "\n");
}

TEST_F(TextLogs, WithoutTheSwitchThePrintsOnlyRunTheBodies) {
    LogLines log;
    print("level loaded\n");
    channel_print("script\n");
    EXPECT_EQ(log.text(), "");
    // The first character of the message in the game's own buffer proves that the channel print
    // still ran, as no log line can show it here.
    EXPECT_EQ(rd8(0x004D9688 + 2252), 's') << "the channel's ring line written";
}

// The lookups run the game's body over a one-entry table; the language and
// the search are faked.
class TextLookupLog : public TextLogs {
protected:
    void SetUp() override {
        TextLogs::SetUp();
        language_ = std::make_unique<FakeFn>(0x000F0FA0, 0);
        language_->returns_eax(0);
        search_ = std::make_unique<FakeFn>(0x0003FA00, 0);
        // The faked search answers index 0, the only entry in the table.
        search_->returns_eax(0);
        set_ = heap(12);
        table_ = heap(0x40);
        wr32(set_, table_);
        wr32(table_ + 0x0C, 0);
        wr32(table_ + 0x10, 77);
        // The text is found by its offset from the table's start, so 0x18 puts it straight after
        // this word.
        wr32(table_ + 0x14, 0x18);
        wtext(u"Hola");
        wr32(kPlayerWord, 0x80001230);
    }
    void wtext(const std::u16string& s) { ImagePlanter().wstr(table_ + 0x18, s); }
    uint32_t lookup(uint32_t id, uint32_t from) {
        // The return address is a parameter because the log tells callers apart by it.
        return GuestCall(0x0003FA60).ecx(set_).args({id}).ra(from).pops(4).result(Result::Eax).run().eax;
    }
    uint32_t text_address() const { return table_ + 0x18; }
    size_t searches() const { return search_->calls.size(); }
    // The entry's text offset that makes the lookup answer `at`.
    void offset(uint32_t at) { wr32(table_ + 0x14, at - table_); }

private:
    std::unique_ptr<FakeFn> language_, search_;
    uint32_t set_ = 0, table_ = 0;
};

TEST_F(TextLookupLog, EachTextIsListedOncePerCaller) {
    set_switch("MK_STRLOG", "1");
    mk_game_ms = 6000;
    coop_depth = 1;
    LogLines log;
    EXPECT_EQ(lookup(77, 0x00012345), text_address());
    // Same text and same caller, so no second line. The next call differs only in its return
    // address and is listed.
    lookup(77, 0x00012345);
    lookup(77, 0x00054321);
    char line[160];
    std::snprintf(line, sizeof line,
                  "[STRLOG] t 6000 id 77 (0x4D) from 012345 -> %08X 'Hola' | player 80001230 depth 1\n",
                  text_address());
    EXPECT_EQ(count_of(log.text(), line), 1u) << log.text();
    EXPECT_EQ(count_of(log.text(), "[STRLOG] "), 2u);
    EXPECT_EQ(count_of(log.text(), " from 054321 -> "), 1u);
    // Leaving out a repeated line must not leave out the lookup itself.
    EXPECT_EQ(searches(), 3u) << "the game's body ran each time";
}

TEST_F(TextLookupLog, LookupsInTheFirstFiveSecondsAreNeitherListedNorKept) {
    set_switch("MK_STRLOG", "1");
    mk_game_ms = 5000;
    LogLines log;
    lookup(77, 0x00012345);
    // 5000 is still too early and 5001 is not. The same key is used on purpose: had the early
    // lookup been remembered, the later one would stay silent.
    mk_game_ms = 5001;
    lookup(77, 0x00012345);
    EXPECT_EQ(count_of(log.text(), "[STRLOG] t 5001 id 77 "), 1u) << log.text();
    EXPECT_EQ(count_of(log.text(), "[STRLOG] "), 1u);
}

TEST_F(TextLookupLog, TheTableKeeps256Keys) {
    set_switch("MK_STRLOG", "1");
    mk_game_ms = 6000;
    LogLines log;
    // 257 different callers of one text. The numbers run from 0x010000, so the 256th is 0x0100FF
    // and the 257th, 0x010100, finds the table full.
    for (uint32_t k = 0; k < 257; k++) lookup(77, 0x00010000 + k);
    EXPECT_EQ(count_of(log.text(), "[STRLOG] "), 256u);
    EXPECT_EQ(count_of(log.text(), " from 0100FF -> "), 1u) << "the 256th";
    EXPECT_EQ(count_of(log.text(), " from 010100 -> "), 0u) << "the 257th";
}

TEST_F(TextLookupLog, TheTextIsCutAtItsFirstUnprintableUnitAnd44Characters) {
    set_switch("MK_STRLOG", "1");
    mk_game_ms = 6000;
    struct Case {
        std::u16string text;
        std::string shown;
    } cases[] = {
        {u"Caf\u00e9 noir", "Caf"},
        {u"tab\there", "tab"},
        {u"~ and space", "~ and space"},
        {std::u16string(50, u'z'), std::string(44, 'z')},
    };
    uint32_t from = 0x00012000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        wtext(c.text);
        LogLines log;
        // A new caller each time, or the second case would be taken for a repeat and not be
        // listed.
        lookup(77, from++);
        EXPECT_EQ(count_of(log.text(), "'" + c.shown + "' | player"), 1u) << log.text();
    }
}

// A text address outside 0x00010000..0x87FFFFFF is not read: its text is empty.
TEST_F(TextLookupLog, ATextOutsideGuestMemoryIsListedEmpty) {
    set_switch("MK_STRLOG", "1");
    mk_game_ms = 6000;
    uint32_t from = 0x00012000;
    // The nearest addresses outside the range at either end. The lookup must still return them
    // unchanged to the game.
    for (uint32_t at : {0x0000FFFFu, 0x88000000u}) {
        SCOPED_TRACE(at);
        offset(at);
        LogLines log;
        EXPECT_EQ(lookup(77, from++), at);
        char tail[48];
        std::snprintf(tail, sizeof tail, " -> %08X '' | player", at);
        EXPECT_EQ(count_of(log.text(), tail), 1u) << log.text();
    }
}

TEST_F(TextLookupLog, WithoutTheSwitchNothingIsListed) {
    mk_game_ms = 6000;
    LogLines log;
    // The answer is checked too, since the override has to pass on the game's result when it logs
    // nothing.
    EXPECT_EQ(lookup(77, 0x00012345), text_address());
    EXPECT_EQ(log.text(), "");
}

// The chunk handler's body over a record without a table, whose placed
// object the faked pool cannot give: eax 0.
class ChunkLog : public TextLogs {
protected:
    // Runs the handler on one chunk, keeps the log in log_ for the test to search, and returns
    // eax. The pool fake must be called exactly once, which shows that logging did not replace the
    // handler.
    uint32_t handle(uint32_t chunk) {
        FakeFn pool(0x000E6B50, 0);
        pool.returns_eax(0);
        LogLines quiet;
        const uint32_t eax = GuestCall(0x000F4380).ecx(heap(16)).args({chunk, 0x1234}).pops(8).result(Result::Eax).run().eax;
        log_ = quiet.text();
        EXPECT_EQ(pool.calls.size(), 1u) << "the game's handler ran";
        return eax;
    }
    std::string log_;
};

TEST_F(ChunkLog, TheFirst96WordsAreLoggedBeforeTheHandler) {
    set_switch("MK_PKCHUNK", "1");
    const uint32_t chunk = guest_ram(0x200);
    // Words 1 and 2 stay 0: no name block, no table.
    for (uint32_t k = 3; k < 100; k++) wr32(chunk + 4 * k, 0xA0000000 + k);
    EXPECT_EQ(handle(chunk), 0u);
    std::string words;
    char word[16];
    for (uint32_t k = 0; k < 96; k++) {
        std::snprintf(word, sizeof word, " %08X", k < 3 ? 0u : 0xA0000000 + k);
        words += word;
    }
    char head[32];
    std::snprintf(head, sizeof head, "[PKCHUNK] %08X:", chunk);
    EXPECT_EQ(count_of(log_, std::string(head) + words + "\n"), 1u) << log_;
}

TEST_F(ChunkLog, AChunkAddressOf0xFFFFOrBelowLogsNoWords) {
    set_switch("MK_PKCHUNK", "1");
    // The low address is never read for logging, so the line holds the tag and the address alone.
    handle(0x0000FFFF);
    EXPECT_EQ(count_of(log_, "[PKCHUNK] 0000FFFF:\n"), 1u) << log_;
}

// A chunk at the end of guest memory: the words up to it (its body lies
// elsewhere, by a name-block length that wraps round).
TEST_F(ChunkLog, TheWordsStopWhereMemoryEnds) {
    set_switch("MK_PKCHUNK", "1");
    const uint32_t body = guest_ram(0x40), chunk = 0x83FFFFF8;
    wr32(chunk, 0x11111111);
    // The handler goes on at chunk + 8 + this length, so the length is chosen to land on body.
    // With body at 0x80001000 it would be 0xFC001000, and the sum wraps round to the low address.
    wr32(chunk + 4, body - chunk - 8);
    handle(chunk);
    char line[64];
    // Only two words fit between 0x83FFFFF8 and the end at 0x84000000, so the line stops after the
    // length.
    std::snprintf(line, sizeof line, "[PKCHUNK] 83FFFFF8: 11111111 %08X\n", body - chunk - 8);
    EXPECT_EQ(count_of(log_, line), 1u) << log_;
}

TEST_F(ChunkLog, WithoutTheSwitchOnlyTheHandlerRuns) {
    // The count of pool calls inside handle() proves that the handler ran; here only the absence
    // of the tag is left to check.
    handle(guest_ram(0x200));
    EXPECT_EQ(count_of(log_, "[PKCHUNK]"), 0u);
}

}  // namespace
