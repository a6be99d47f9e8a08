// The virtual machine over an image loaded from a noted chunk: a
// prototype's string and number constants are read only inside the image.
// An index past the image's end, or a string constant that names a record
// reaching outside it, ends the run with no results and is logged; the
// last constant of the image still reads.
#include <cstdint>
#include <string>
#include <vector>

#include "loaded_image_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

class ScriptConstantBounds : public LoadedImageBench {
protected:
    // Global T = {g = 7}, global g = 6; the prototype's constant array of
    // the chosen kind is the image's last record, with no word after it.
    struct Image {
        ScriptImageBuilder b{32, 8, 8};
        Ref closure = 0, strings = 0, g = 0;
    };
    void image(Image& im, const std::vector<Instruction>& program, bool numbers_last) {
        ScriptImageBuilder& b = im.b;
        const Ref t_name = b.string("T");
        im.g = b.string("g");
        const Ref t = b.table(4);
        b.set_node(t, test_name_hash("g") & 3, Value::string(im.g), Value::number(7.0f));
        b.set_node(b.globals(), test_name_hash("T") & 7, Value::string(t_name), Value::table(t));
        b.set_node(b.globals(), test_name_hash("g") & 7, Value::string(im.g), Value::number(6.0f));
        EXPECT_NE(test_name_hash("T") & 7, test_name_hash("g") & 7);
        const Ref proto = b.proto(code(program), 0, 8);
        im.closure = b.script_closure(proto);
        auto strings = [&] {
            im.strings = b.reserve(8);
            b.ref(im.strings, t_name);
            b.ref(im.strings + 4, im.g);
            b.ref(proto + ScriptProto::kStrings, im.strings);
        };
        auto numbers = [&] {
            const Ref a = b.reserve(8);
            b.put32(a, bits(1.5f));
            b.put32(a + 4, bits(-2.25f));
            b.ref(proto + ScriptProto::kNumbers, a);
        };
        if (numbers_last) {
            strings();
            numbers();
        } else {
            numbers();
            strings();
        }
    }
};

TEST_F(ScriptConstantBounds, EveryHandlerReadsTheLastConstantAndRefusesTheNext) {
    // String constants: 0 "T", 1 "g" (the last word of the image);
    // numbers 1.5, -2.25 (the last). An operand kIndex is the index tried,
    // kLocalIndex local 0 with it.
    const int64_t kIndex = -1, kLocalIndex = -2;
    struct Step {
        uint32_t handler;
        int64_t operand;
    };
    struct Row {
        const char* name;
        bool numbers;
        std::vector<Step> program;
        // The one result with index 1 (the last constant); index 2 gives
        // none. A payload 0 with the string tag: the string "g".
        int32_t tag;
        uint32_t payload;
    };
    const Row rows[] = {
        {"GETGLOBAL", false, {{op::GETGLOBAL, kIndex}, {op::RETURN, 0}}, kTagNumber, bits(6.0f)},
        {"PUSHSTRING", false, {{op::PUSHSTRING, kIndex}, {op::RETURN, 0}}, kTagString, 0},
        {"PUSHSTRING2", false, {{op::PUSHSTRING2, kIndex}, {op::RETURN, 0}}, kTagString, 0},
        {"SETGLOBAL", false,
         {{op::PUSHINT, operand_s(9)}, {op::SETGLOBAL, kIndex}, {op::GETGLOBAL, 1}, {op::RETURN, 0}}, kTagNumber,
         bits(9.0f)},
        {"GETDOTTED", false, {{op::GETGLOBAL, 0}, {op::GETDOTTED, kIndex}, {op::RETURN, 0}}, kTagNumber, bits(7.0f)},
        {"PUSHSELF", false, {{op::GETGLOBAL, 0}, {op::PUSHSELF, kIndex}, {op::POP, 1}, {op::RETURN, 0}}, kTagNumber,
         bits(7.0f)},
        {"GETLOCALFIELD", false, {{op::GETGLOBAL, 0}, {op::GETLOCALFIELD, kLocalIndex}, {op::RETURN, 1}}, kTagNumber,
         bits(7.0f)},
        {"PUSHNUM", true, {{op::PUSHNUM, kIndex}, {op::RETURN, 0}}, kTagNumber, bits(-2.25f)},
        {"PUSHNUM2", true, {{op::PUSHNUM2, kIndex}, {op::RETURN, 0}}, kTagNumber, bits(-2.25f)},
        {"PUSHNEGNUM", true, {{op::PUSHNEGNUM, kIndex}, {op::RETURN, 0}}, kTagNumber, bits(2.25f)},
        {"PUSHNEGNUM2", true, {{op::PUSHNEGNUM2, kIndex}, {op::RETURN, 0}}, kTagNumber, bits(2.25f)},
    };
    auto program = [&](const Row& row, uint32_t index) {
        std::vector<Instruction> p;
        for (const Step& s : row.program) {
            const uint32_t operand = s.operand == kIndex        ? index
                                     : s.operand == kLocalIndex ? operand_ab(0, index)
                                                                : static_cast<uint32_t>(s.operand);
            p.push_back(I(s.handler, operand));
        }
        return p;
    };
    bool first_refusal = true;
    for (const Row& row : rows) {
        for (uint32_t index : {1u, 2u}) {
            Image im;
            image(im, program(row, index), row.numbers);
            testing::internal::CaptureStderr();
            const Results r = run_loaded(im.b, im.closure);
            const std::string log = testing::internal::GetCapturedStderr();
            if (index == 1) {
                const uint32_t payload = row.tag == kTagString ? im.b.at(im.g) : row.payload;
                EXPECT_EQ(r, (Results{{row.tag, payload}})) << row.name;
                EXPECT_EQ(log.find("outside the image"), std::string::npos) << row.name << ": " << log;
            } else {
                EXPECT_TRUE(r.empty()) << row.name;
                if (first_refusal) {
                    EXPECT_NE(log.find("[SCRIPT] constant 2 outside the image in bytecode at"), std::string::npos)
                        << row.name << ": " << log;
                }
                first_refusal = false;
            }
        }
    }
}

TEST_F(ScriptConstantBounds, AStringConstantMustNameARecordInsideTheImage) {
    // String constant 1 as a word the relocation list does not name: the
    // address of the record it names, image base + offset.
    struct Row {
        const char* name;
        int64_t offset;  // -1: the string "g"; INT64_MAX: the image's end
        bool reads;
    } rows[] = {
        {"the string g", -1, true},
        {"the state record, whose length word is an address", 0, false},
        {"the image's end", INT64_MAX, false},
        {"the relocation list below the image", -8, false},
    };
    for (const Row& row : rows) {
        Image im;
        image(im, {I(op::PUSHSTRING, 1), I(op::RETURN, 0)}, true);
        ScriptImageBuilder& b = im.b;
        b.unlist(im.strings + 4);
        const uint32_t base = kHeader + 4 + 4 * b.relocation_count();
        const int64_t offset = row.offset == -1 ? im.g : row.offset == INT64_MAX ? b.proper_bytes() : row.offset;
        b.put32(im.strings + 4, base + static_cast<uint32_t>(offset));
        const Results r = run_loaded(im.b, im.closure);
        ASSERT_EQ(b.base(), base);
        if (row.reads) {
            EXPECT_EQ(r, (Results{{kTagString, b.at(im.g)}})) << row.name;
        } else {
            EXPECT_TRUE(r.empty()) << row.name;
        }
    }
}

}  // namespace
