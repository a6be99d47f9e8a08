// The script log command: numbers through the number format, script texts
// written as they stand in pieces of 511 characters, tables as their pairs
// with the stack left as it was, and every other value as the line end
// alone.
#include <algorithm>
#include <cstring>

#include "command_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

class LogCommand : public CommandBench {
protected:
    void SetUp() override {
        CommandBench::SetUp();
        ImagePlanter()
            .cstr(0x0017A4A4, "num")
            .cstr(0x00173D84, "end")
            .cstr(0x0017AA18, "open")
            .cstr(0x0017AA14, "sep")
            .cstr(0x0017A584, "func");
        // Each write: a literal's text, a number as "#" and its value, or the
        // fixed text itself.
        print_->args(3).body([this](const FakeCall& c) {
            const std::string f = guest_text(c.arg(0));
            if (c.arg(0) == 0x0017A4A4) {
                const uint32_t w[2] = {c.arg(1), c.arg(2)};
                double v;
                std::memcpy(&v, w, 8);
                report_.push_back("#" + std::to_string(v));
            } else if (f == "%s") {
                report_.push_back(guest_text(c.arg(1), 1024));
            } else if (c.arg(0) == 0x00173D84 || c.arg(0) == 0x0017AA18 || c.arg(0) == 0x0017AA14 || c.arg(0) == 0x0017A584) {
                report_.push_back(f);
            } else {
                report_.push_back("format " + f);
            }
        });
    }
    std::vector<std::string> log(const std::vector<Arg>& args) {
        report_.clear();
        const Call c = call(0x000AB490, args);
        EXPECT_EQ(c.eax, 0u);
        EXPECT_TRUE(c.pushed.empty());
        return report_;
    }
};

using Lines = std::vector<std::string>;

TEST_F(LogCommand, EveryArgumentThenTheLineEnd) {
    EXPECT_EQ(log({num(1.5f), str("%s%n"), nil(), fn(0x000AB010)}),
              (Lines{"#1.500000", "end", "%s%n", "end", "end", "end"}));
    EXPECT_EQ(log({}), Lines{});
    EXPECT_EQ(log({str("")}), (Lines{"", "end"}));
}

TEST_F(LogCommand, TableWritesItsPairsInNodeOrder) {
    // Keys whose hash nodes (of eight) differ, the pairs listed in node order.
    std::vector<std::pair<std::string, Arg>> entries = {{"tag", str("x%d")}, {"hp", num(2.0f)}, {"run", fn(0x000AB010)}};
    std::vector<std::pair<uint32_t, Lines>> pairs;
    for (const auto& e : entries) {
        Lines value = e.second.tag == kTagString ? Lines{"x%d"} : e.second.tag == kTagNumber ? Lines{"#2.000000"} : Lines{"func"};
        Lines lines = {e.first, "sep"};
        lines.insert(lines.end(), value.begin(), value.end());
        lines.push_back("end");
        pairs.push_back({test_name_hash(e.first) & 7, lines});
    }
    std::sort(pairs.begin(), pairs.end());
    Lines want = {"#3.000000", "end", "open"};
    for (const auto& p : pairs) want.insert(want.end(), p.second.begin(), p.second.end());
    want.insert(want.end(), {"end", "end", "text", "end"});
    EXPECT_EQ(log({num(3.0f), table(entries), str("text")}), want);
    // An empty table: the opening and the closing line end alone.
    EXPECT_EQ(log({table({})}), (Lines{"open", "end", "end"}));
}

// The image's own texts and number format are formats to the log: one
// whose directives would take values the write does not give (a fixed text
// takes none, the number format one double) is left out and logged once,
// and the rest of the log goes on.
TEST_F(LogCommand, ImageTextsThatDoNotTakeTheirValuesAreLeftOut) {
    const std::vector<Arg> args = {num(1.5f), table({{"k", num(2.0f)}}), str("t")};
    const struct {
        const char* name;
        uint32_t at;
        const char* text;
        Lines lines;
    } rows[] = {
        {"the number format as a double", 0x0017A4A4, "num",
         {"#1.500000", "end", "open", "k", "sep", "#2.000000", "end", "end", "end", "t", "end"}},
        {"the number format as a text", 0x0017A4A4, "%s", {"end", "open", "k", "sep", "end", "end", "end", "t", "end"}},
        {"the number format as an integer", 0x0017A4A4, "%d", {"end", "open", "k", "sep", "end", "end", "end", "t", "end"}},
        {"a line end that takes a value", 0x00173D84, "end%d", {"#1.500000", "open", "k", "sep", "#2.000000", "t"}},
        {"an opening that stores a count", 0x0017AA18, "open%n",
         {"#1.500000", "end", "k", "sep", "#2.000000", "end", "end", "end", "t", "end"}},
        {"a separator that takes a text", 0x0017AA14, "%s",
         {"#1.500000", "end", "open", "k", "#2.000000", "end", "end", "end", "t", "end"}},
    };
    const Lines sound = rows[0].lines;
    testing::internal::CaptureStderr();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string kept = guest_text(row.at);
        ImagePlanter().cstr(row.at, row.text);
        EXPECT_EQ(log(args), row.lines);
        ImagePlanter().cstr(row.at, kept);
        EXPECT_EQ(log(args), sound) << "planted back";
    }
    const std::string logged = testing::internal::GetCapturedStderr();
    for (const char* line : {"0017A4A4 does not take (f)", "00173D84 does not take ()", "0017AA18 does not take ()",
                             "0017AA14 does not take ()"})
        EXPECT_NE(logged.find(std::string("[SCRIPT] report format at ") + line), std::string::npos) << line << "\n"
                                                                                                  << logged;
}

TEST_F(LogCommand, LongTextsAreWrittenInPiecesTheBufferHolds) {
    struct Row {
        size_t length;
        std::vector<size_t> pieces;
    } rows[] = {{511, {511}}, {512, {511, 1}}, {1200, {511, 511, 178}}};
    for (const Row& row : rows) {
        std::string text;
        for (size_t i = 0; i < row.length; i++) text += static_cast<char>('a' + i % 26);
        const Lines lines = log({str(text)});
        ASSERT_EQ(lines.size(), row.pieces.size() + 1) << row.length;
        std::string joined;
        for (size_t k = 0; k < row.pieces.size(); k++) {
            EXPECT_EQ(lines[k].size(), row.pieces[k]) << row.length;
            joined += lines[k];
        }
        EXPECT_EQ(joined, text);
        EXPECT_EQ(lines.back(), "end");
    }
}

}  // namespace
