// The routines that pick their actions through the image's switch tables:
// the option letters of a function description, the argument listing of a
// report and the debugger's value dump; each table planted permuted.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "script_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

// Case c of a routine's switch lies at begin + 16 c; the table word k
// names case perm[k].
void plant_cases(uint32_t table, uint32_t begin, const std::vector<uint32_t>& perm) {
    // A worked case: with begin 0x0009FDA0 and perm[0] = 2, word 0 of the table becomes
    // 0x0009FDC0. The entries of perm must be case numbers of the routine, as nothing here checks
    // them.
    for (uint32_t k = 0; k < perm.size(); k++) wr32(table + 4 * k, begin + 16 * perm[k]);
}
// The inverse of plant_cases' mapping: which table word leads to case c. For kLetterPerm, case 0
// is found in slot 2 and case 4 in slot 1. A case that perm lacks answers 0, the same as a hit in
// the first slot, so callers pass only cases that are present.
uint32_t slot_of(const std::vector<uint32_t>& perm, uint32_t c) {
    for (uint32_t k = 0; k < perm.size(); k++)
        if (perm[k] == c) return k;
    return 0;
}

// Letters S, l, n, f and the rest as cases 0 ... 4.
const std::vector<uint32_t> kLetterPerm{2, 4, 0, 3, 1};
// The letters go through two tables: a byte per letter gives a slot, and the word in that slot
// gives the case's address. The byte of 'S' lies at 0x0009FE49 + 0x53 = 0x0009FE9C, directly
// behind the five words that start at 0x0009FE88.
void plant_letters() {
    plant_cases(0x0009FE88, 0x0009FDA0, kLetterPerm);
    // Every letter from 'S' to 'n' first gets the slot of case 4, the one for the rest. This must
    // come before the loop below, which overwrites the four served letters.
    for (uint32_t c = 'S'; c <= 'n'; c++) wr8(0x0009FE49 + c, static_cast<uint8_t>(slot_of(kLetterPerm, 4)));
    const char letters[4] = {'S', 'l', 'n', 'f'};
    // The index in letters is also the case number, so the order of the array matters: 'S' gets
    // slot 2, 'l' slot 4, 'n' slot 0 and 'f' slot 3.
    for (uint32_t i = 0; i < 4; i++)
        wr8(0x0009FE49 + static_cast<uint8_t>(letters[i]), static_cast<uint8_t>(slot_of(kLetterPerm, i)));
}

// Runs the description routine with the four routines it calls replaced by fakes, so a test sees
// which letter reached which routine and with what arguments. The stack holds a function in slot 0
// and the mark of an active call in slot 1.
class ScriptDescribe : public ScriptBench {
protected:
    const std::vector<uint32_t>& perm_ = kLetterPerm;
    void SetUp() override {
        ScriptBench::SetUp();
        plant_letters();
        ScriptImageBuilder b(32);
        const Ref proto = b.proto({0});
        closure_ = b.script_closure(proto);
        b.stack_value(0, Value::function(closure_));
        b.stack_value(1, Value::number(1.0f));
        b.set_top(2);
        state_ = plant(b);
        // The state's first word is the top of the stack and the word at +4 its base. A slot takes
        // 8 bytes, tag first and value at +4, so stack_ + 8 is slot 1.
        stack_ = rd32(state_ + 4);
        info_ = heap(20, 4);
        // Until the next line closure_ is still the builder's reference, which b.at turns into a
        // guest address. Converting closure_ first would pass an address to b.at here.
        wr32(info_, b.at(closure_));
        closure_ = b.at(closure_);
        // Slot 1 was built as a number only to have a place; it now becomes the call's mark, whose
        // value points to info_ and through it to the closure.
        wr32(stack_ + 8, kTagMark);
        wr32(stack_ + 12, info_);
        record_ = heap(60, 4);
        for (uint32_t k = 0; k < 60; k += 4) wr32(record_ + k, 0);
        // The record's word at +56 says which stack slot holds the call to describe; the fakes are
        // expected to receive this same address.
        wr32(record_ + 56, stack_ + 8);
        source_ = std::make_unique<FakeFn>(0x0009F6E0, 0);
        line_ = std::make_unique<FakeFn>(0x0009F600, 0);
        name_ = std::make_unique<FakeFn>(0x0009FC80, 0);
        search_ = std::make_unique<FakeFn>(0x0009F880, 0);
        source_->args(3);
        line_->args(1).returns_eax(42);
        name_->args(3).returns_eax(0);
        search_->args(3);
    }
    uint32_t describe(const std::string& options) {
        return GuestCall(0x0009FD90).args({state_, text(options), record_}).pops(0).result(Result::Eax).run().eax;
    }
    uint32_t state_ = 0, stack_ = 0, info_ = 0, record_ = 0, closure_ = 0;
    // Made in SetUp, after the bench's own, and held by the fixture so that the fakes stay in
    // place for the whole test.
    std::unique_ptr<FakeFn> source_, line_, name_, search_;
};

TEST_F(ScriptDescribe, LettersOfAnActiveCall) {
    EXPECT_EQ(describe("Sl"), 1u);
    ASSERT_EQ(source_->calls.size(), 1u);
    EXPECT_EQ(source_->calls[0].args, (std::vector<uint32_t>{state_, record_, stack_ + 8}));
    EXPECT_EQ(line_->calls[0].arg(0), stack_ + 8);
    // The fake's answer of 42 is stored at +4 of the record.
    EXPECT_EQ(rd32(record_ + 4), 42u);
    // A name the call gives: no global search; none: the search runs.
    name_->returns_eax(0x0017A43C);
    EXPECT_EQ(describe("n"), 1u);
    EXPECT_EQ(name_->calls.back().args, (std::vector<uint32_t>{state_, stack_ + 8, record_ + 8}));
    EXPECT_EQ(rd32(record_ + 12), 0x0017A43Cu);
    EXPECT_TRUE(search_->calls.empty());
    // The record still holds the name from the call before at +12. The search runs all the same,
    // so for an active call the new answer of 0 counts and not the old word.
    name_->returns_eax(0);
    EXPECT_EQ(describe("n"), 1u);
    EXPECT_EQ(search_->calls.size(), 1u);
    // f: the running call's closure as a function value.
    EXPECT_EQ(describe("f"), 1u);
    // The function is pushed: the top moves from stack_ + 16 to stack_ + 24, and the new slot
    // holds the tag and the closure's address.
    EXPECT_EQ(rd32(state_), stack_ + 24);
    EXPECT_EQ(tag_at(stack_ + 16), kTagFunction);
    EXPECT_EQ(rd32(stack_ + 20), closure_);
}

TEST_F(ScriptDescribe, UnservedLettersAndTheInactiveForm) {
    // 'u' is in the range but has no action; 'R' and 'o' lie just outside.
    for (const char* options : {"u", "Su", "R", "o", "S!"}) {
        EXPECT_EQ(describe(options), 0u) << options;
    }
    // The two calls come from "Su" and "S!": a letter without an action turns the answer to 0, but
    // the 'S' before it is still carried out.
    EXPECT_EQ(source_->calls.size(), 2u);
    // '>': the value at the top, popped at the end; +12 as the caller left it.
    wr32(record_ + 12, 0x0017A800);
    EXPECT_EQ(describe(">Sn"), 1u);
    EXPECT_EQ(source_->calls.back().arg(2), stack_ + 8);
    // The value form has no call to take a name from, and the word the caller left at +12 is not
    // zero, so neither the name routine nor the search runs.
    EXPECT_TRUE(name_->calls.empty());
    EXPECT_TRUE(search_->calls.empty());
    EXPECT_EQ(rd32(state_), stack_ + 8);
    // The call before popped slot 1, so the top is put back. With +12 now zero, the same 'n' does
    // lead to the search.
    wr32(state_, stack_ + 16);
    wr32(record_ + 12, 0);
    EXPECT_EQ(describe(">n"), 1u);
    EXPECT_EQ(search_->calls.size(), 1u);
    // Not served: nothing popped.
    wr32(state_, stack_ + 16);
    EXPECT_EQ(describe(">u"), 0u);
    EXPECT_EQ(rd32(state_), stack_ + 16);
    // The top value with one value above the stack's base is described and
    // popped; with none nothing is described, nothing read below the base.
    wr32(state_, stack_ + 8);
    // Taken before both calls below, so that the later check for one more proves that the second
    // call, on the empty stack, added none.
    const size_t sources = source_->calls.size();
    EXPECT_EQ(describe(">S"), 1u);
    EXPECT_EQ(source_->calls.back().arg(2), stack_);
    EXPECT_EQ(rd32(state_), stack_);
    testing::internal::CaptureStderr();
    EXPECT_EQ(describe(">S"), 0u);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(source_->calls.size(), sources + 1);
    EXPECT_EQ(rd32(state_), stack_);
    EXPECT_NE(log.find("[SCRIPT] description of the top value with an empty stack: nothing described"),
              std::string::npos)
        << log;
}

// Apart from ScriptDescribe because that fixture puts a fake at 0x0009F6E0; here the 'S' action
// runs through to the record's fields.
class ScriptDescribeSource : public ScriptBench {};

TEST_F(ScriptDescribeSource, SourceOfACFunctionValue) {
    plant_letters();
    const uint32_t record_ = heap(60, 4);
    ImagePlanter().cstr(0x0017A7D0, "=C").cstr(0x0017A7CC, "C");
    ScriptImageBuilder b(16);
    b.stack_value(0, Value::function(b.c_closure(0x00123450)));
    b.set_top(1);
    const uint32_t state = plant(b);
    // A value other than the expected one, so that the 0xFFFFFFFF found afterwards must have been
    // written by the call.
    wr32(record_ + 20, 7);
    EXPECT_EQ(GuestCall(0x0009FD90).args({state, text(">S"), record_}).pops(0).result(Result::Eax).run().eax, 1u);
    EXPECT_EQ(rd32(record_ + 28), 0x0017A7D0u);
    EXPECT_EQ(rd32(record_ + 20), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(record_ + 24), 0x0017A7CCu);
    // Top equal to base: the only value on the stack was popped.
    EXPECT_EQ(rd32(state), rd32(state + 4));
}

TEST_F(ScriptDescribe, CaseWordOutsideTheRoutineIsAJump) {
    FakeFn elsewhere(0x00345670, 0);
    // Case 0 belongs to 'S' and sits in slot 2, so the word at 0x0009FE90 is replaced. The answer
    // of describe is not checked, only that control went to the address planted.
    wr32(0x0009FE88 + 4 * slot_of(perm_, 0), 0x00345670);
    describe("S");
    EXPECT_EQ(elsewhere.calls.size(), 1u);
}

// Runs the argument listing with the print routine faked. Each print becomes one entry of lines_,
// so a test compares the whole listing in order.
class ScriptListing : public ScriptBench {
protected:
    void SetUp() override {
        ScriptBench::SetUp();
        // The type labels come from a pointer table of their own, apart from the switch table, so
        // permuting the switch leaves them as they are.
        for (uint32_t t = 0; t < 6; t++) {
            wr32(0x0017AC50 + 4 * t, text("T" + std::to_string(t)));
        }
        ImagePlanter()
            .cstr(0x0017A4B4, "args")
            .cstr(0x0017A4AC, "%s")
            .cstr(0x0017A4A4, "%g")
            .cstr(0x001702F4, "%s")
            .cstr(0x0017A4A8, "nil")
            .cstr(0x0017A49C, "table!")
            .cstr(0x0017A490, "function!")
            .cstr(0x0017A488, "other!")
            .cstr(0x00173D84, "|");
        print_ = std::make_unique<FakeFn>(0x000E3CA0, 0);
        // Three words are taken because a "%g" call passes a double, which fills two words behind
        // the format, low word first. For "%s" only the first of them is read, and other formats
        // are kept as they stand.
        print_->args(3).body([this](const FakeCall& c) {
            const std::string f = guest_text(c.arg(0));
            if (f == "%s") lines_.push_back(guest_text(c.arg(1)));
            else if (f == "%g") {
                const uint64_t w = c.arg(1) | (static_cast<uint64_t>(c.arg(2)) << 32);
                double d;
                std::memcpy(&d, &w, 8);
                lines_.push_back(std::to_string(d));
            } else lines_.push_back(f);
        });
    }
    std::vector<std::string> list(const std::vector<uint32_t>& perm, uint32_t count) {
        plant_cases(0x0009E4B8, 0x0009E3C0, perm);
        ScriptImageBuilder b(32);
        const Ref s = b.string("abc");
        b.stack_value(0, Value::number(9.0f));  // below the C base
        b.stack_value(1, Value::nil());
        b.stack_value(2, Value::number(2.5f));
        b.stack_value(3, Value::string(s));
        b.stack_value(4, Value::table(b.table(2)));
        b.stack_value(5, Value::function(b.c_closure(0x1234)));
        b.stack_value(6, Value::raw(kTagUserdata, 0x77));
        // The arguments start at slot 1 and end below slot 7, which makes six. The 9.0 in slot 0
        // would show up in the listing if it began at the stack's bottom.
        b.set_c_base(1);
        b.set_top(7);
        wr32(g_script_state, plant(b));
        lines_.clear();
        GuestCall(0x0009E3B0).args({count}).pops(0).run();
        return lines_;
    }
    std::unique_ptr<FakeFn> print_;
    std::vector<std::string> lines_;
};

TEST_F(ScriptListing, EachTagByTheSwitchTable) {
    const std::vector<std::string> all = {"args", "T1", "nil", "|", "T2", std::to_string(2.5), "|", "T3", "abc", "|",
                                          "T4", "table!", "|", "T5", "function!", "|", "T0", "other!", "|", "|"};
    // A count of 10 is more than the six arguments there are: the listing stops at the top of the
    // stack. The smaller counts below cut it short, and 0 leaves only the heading and the closing
    // bar.
    EXPECT_EQ(list({0, 1, 2, 3, 4}, 10), all);
    EXPECT_EQ(list({0, 1, 2, 3, 4}, 2), (std::vector<std::string>{"args", "T1", "nil", "|", "T2", std::to_string(2.5), "|", "|"}));
    EXPECT_EQ(list({0, 1, 2, 3, 4}, 0), (std::vector<std::string>{"args", "|"}));
    // Permuted: nil's word names the function case and the function's nil's.
    const std::vector<std::string> swapped = list({4, 1, 2, 3, 0}, 10);
    // Entry 2 follows "args" and "T1", and entry 14 follows "T5", so these are the texts for the
    // nil and the function argument.
    EXPECT_EQ(swapped[2], "function!");
    EXPECT_EQ(swapped[14], "nil");
}

// Runs the value dump with the display routine faked; each call is kept as "label=text" in shown_.
class ScriptValueDump : public ScriptBench {
protected:
    void SetUp() override {
        ScriptBench::SetUp();
        ImagePlanter()
            .cstr(0x0017A5A0, "'%s'")
            .cstr(0x0017A590, "%s<%s")
            .cstr(0x0017A584, "nil!")
            .cstr(0x0017A57C, "fn!")
            .cstr(0x0017A598, "table!")
            .cstr(0x0017AD80, "%g");
        plant_cases(0x0009E9B8, 0x0009E860, {0, 1, 2, 3, 4});
        show_ = std::make_unique<FakeFn>(0x000E47D0, 0);
        show_->args(3).body(
            [this](const FakeCall& c) { shown_.push_back(guest_text(c.arg(0)) + "=" + guest_text(c.arg(1))); });
    }
    // Dumps stack slot 0 of `b` under "v"; answers al.
    uint32_t dump(ScriptImageBuilder& b) {
        b.set_top(1);
        wr32(g_script_state, plant(b));
        shown_.clear();
        // The answer is a byte in al, so the rest of eax is masked off before the tests compare
        // it.
        return GuestCall(0x0009E850).args({text("v")}).pops(0).result(Result::Al).run().eax & 0xFF;
    }
    std::unique_ptr<FakeFn> show_;
    std::vector<std::string> shown_;
};

TEST_F(ScriptValueDump, TagsKeysAndNesting) {
    {
        ScriptImageBuilder b(16);
        b.stack_value(0, Value::nil());
        EXPECT_EQ(dump(b), 1u);
        EXPECT_EQ(shown_, std::vector<std::string>{"v=nil!"});
    }
    {
        ScriptImageBuilder b(16);
        b.stack_value(0, Value::raw(kTagUserdata, 5));
        EXPECT_EQ(dump(b), 0u);
        EXPECT_TRUE(shown_.empty());
    }
    {
        // A string longer than the buffer is cut at 63 characters.
        ScriptImageBuilder b(16);
        b.stack_value(0, Value::string(b.string(std::string(100, 'a'))));
        EXPECT_EQ(dump(b), 1u);
        ASSERT_EQ(shown_.size(), 1u);
        // The opening quote takes one of the 63 characters, leaving 62 for the text; the closing
        // quote is lost with the rest.
        EXPECT_EQ(shown_[0], "v='" + std::string(62, 'a'));
    }
    {
        // {1 = {k = f}, 2 = nil-free}: number keys keep the walk going.
        ScriptImageBuilder b(16, 8, 8);
        b.string("1");
        b.string("2");
        const Ref k = b.string("k");
        const Ref outer = b.table(4), inner = b.table(2);
        // A table of two nodes is indexed by the lowest bit of the key's hash, so a string key has
        // to be put in that node.
        b.set_node(inner, test_name_hash("k") & 1, Value::string(k), Value::function(b.c_closure(0x1234)));
        b.set_node(outer, 1, Value::number(1.0f), Value::table(inner));
        b.set_node(outer, 2, Value::number(2.0f), Value::string(k));
        b.stack_value(0, Value::table(outer));
        EXPECT_EQ(dump(b), 1u);
        // A nested label is the key, then the label of the table around it: "1" under "v" gives
        // "1<v", and "k" within that "k<1<v". The inner table is walked before the outer one goes
        // on to key 2.
        EXPECT_EQ(shown_, (std::vector<std::string>{"v=table!", "1<v=table!", "k<1<v=fn!", "2<v='k'"}));
    }
}

// The image's string and key formats when they do not take their texts
// (one for a string, the key's and the label for a key): the text shown is
// the empty one, and the walk goes on.
TEST_F(ScriptValueDump, FormatsThatDoNotTakeTheirTextsShowTheEmptyText) {
    // The first row is the matching pair; the next two spoil only the string format, the last two
    // only the key format. An empty label leaves "='s'", an empty text leaves "k<v=".
    const struct {
        const char* string_format;
        const char* key_format;
        std::vector<std::string> shown;
    } rows[] = {
        {"'%s'", "%s<%s", {"v=table!", "k<v='s'"}},
        {"'%d'", "%s<%s", {"v=table!", "k<v="}},
        {"'%s%s'", "%s<%s", {"v=table!", "k<v="}},
        {"'%s'", "%s%s%s", {"v=table!", "='s'"}},
        {"'%s'", "%s<%n", {"v=table!", "='s'"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.string_format) + " " + row.key_format);
        // Replaces the formats that SetUp planted, and so must come before dump in each round.
        ImagePlanter().cstr(0x0017A5A0, row.string_format).cstr(0x0017A590, row.key_format);
        ScriptImageBuilder b(16, 8, 8);
        const Ref k = b.string("k");
        const Ref t = b.table(2);
        b.set_node(t, test_name_hash("k") & 1, Value::string(k), Value::string(b.string("s")));
        b.stack_value(0, Value::table(t));
        EXPECT_EQ(dump(b), 1u);
        EXPECT_EQ(shown_, row.shown);
    }
}

TEST_F(ScriptValueDump, ALongKeyIsCutToItsBuffer) {
    ScriptImageBuilder b(16, 8, 8);
    const std::string key(80, 'k');
    const Ref k = b.string(key);
    const Ref t = b.table(2);
    b.set_node(t, test_name_hash(key) & 1, Value::string(k), Value::string(b.string("s")));
    b.stack_value(0, Value::table(t));
    EXPECT_EQ(dump(b), 1u);
    ASSERT_EQ(shown_.size(), 2u);
    // The full label would be 80 letters and "<v". The cut at 63 falls within the key, so the
    // outer label does not appear at all.
    EXPECT_EQ(shown_[1], std::string(63, 'k') + "='s'");
}

TEST_F(ScriptValueDump, ATableThatHoldsItselfStopsAt16Levels) {
    ScriptImageBuilder b(64, 8, 8);
    const Ref self = b.string("me");
    const Ref t = b.table(2);
    b.set_node(t, test_name_hash("me") & 1, Value::string(self), Value::table(t));
    b.stack_value(0, Value::table(t));
    EXPECT_EQ(dump(b), 1u);
    // 16 tables walked, the 17th shown only.
    EXPECT_EQ(shown_.size(), 17u);
    // The labels grow by "me<" at each level, to 49 characters at the last one, so none reaches
    // the cut at 63 and each entry ends in the seven characters compared here.
    for (const std::string& s : shown_) EXPECT_EQ(s.substr(s.size() - 7), "=table!");
    EXPECT_EQ(rd32(rd32(g_script_state)), rd32(rd32(g_script_state) + 4) + 8);  // the stack as it was
}

TEST_F(ScriptValueDump, PermutedSwitchAndAWordOutsideIt) {
    plant_cases(0x0009E9B8, 0x0009E860, {4, 1, 2, 3, 0});
    ScriptImageBuilder b(16);
    b.stack_value(0, Value::nil());
    EXPECT_EQ(dump(b), 1u);
    // Word 0, which nil selects, now names case 4, the function's.
    EXPECT_EQ(shown_, std::vector<std::string>{"v=fn!"});
    FakeFn elsewhere(0x00345670, 0);
    // The same word now points outside the routine, so dumping nil must enter the fake there once.
    wr32(0x0009E9B8, 0x00345670);
    ScriptImageBuilder c(16);
    c.stack_value(0, Value::nil());
    c.set_top(1);
    wr32(g_script_state, plant(c));
    GuestCall(0x0009E850).args({text("v")}).pops(0).result(Result::Al).run();
    EXPECT_EQ(elsewhere.calls.size(), 1u);
}

}  // namespace
