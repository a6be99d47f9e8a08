// The interpreter over an image loaded from a noted chunk follows the
// image's words that the relocation list does not name only inside the
// image: the loader refuses a state whose stack lies outside it or that
// holds a recovery point or a call mark; a table, string, closure,
// prototype or code outside it is not followed; a push never writes outside
// the stack; an overflow raises the stack's limit only over slots the
// image holds. Each case is a word planted as an address the relocation
// list does not name, or a list entry that would change a word other than
// its own.
#include <cstdio>
#include <string>
#include <vector>

#include "loaded_image_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

class ScriptImageBounds : public LoadedImageBench {
protected:
    // The word at `at` holds image base + `offset` as it stands.
    static void plant_unlisted(ScriptImageBuilder& b, Ref at, uint32_t offset) {
        b.unlist(at);
        b.put32(at, kHeader + 4 + 4 * b.relocation_count() + offset);
    }
    // The same for the word at `field` of the globals' node (4 the key's
    // payload, 12 the value's) that holds `ref`.
    static void plant_unlisted_global(ScriptImageBuilder& b, uint32_t field, Ref ref, uint32_t offset) {
        for (uint32_t i = 0; i < 8; i++) {
            const Ref word = b.node(b.globals(), i) + field;
            if (b.get32(word) == ref) plant_unlisted(b, word, offset);
        }
    }
    static std::string refusal(const char* fault) {
        char line[128];
        std::snprintf(line, sizeof line, "[SCRIPT] script image at %08X refused: %s\n", kHeader, fault);
        return line;
    }
};

TEST_F(ScriptImageBounds, TheLoaderRefusesAStateItCannotRun) {
    const uint32_t kSlots = 16;
    struct Row {
        const char* name;
        void (*damage)(ScriptImageBuilder& b);
        const char* fault;  // nullptr: loads
    } rows[] = {
        {"as built", [](ScriptImageBuilder&) {}, nullptr},
        {"top one past the last slot", [](ScriptImageBuilder& b) { b.set_top(kSlots); }, nullptr},
        {"top two past the last slot", [](ScriptImageBuilder& b) { b.set_top(kSlots + 1); },
         "stack top outside the stack"},
        {"top inside a slot", [](ScriptImageBuilder& b) { b.ref(ScriptState::kTop, b.stack() + 4); },
         "stack top outside the stack"},
        {"C base below the stack", [](ScriptImageBuilder& b) { b.ref(ScriptState::kCBase, b.stack() - 8); },
         "stack top outside the stack"},
        {"last slot the image's last",
         [](ScriptImageBuilder& b) {
             if ((b.proper_bytes() - b.stack()) % 8 != 0) b.reserve(4);
             b.ref(ScriptState::kStackLast, b.proper_bytes() - 8);
         },
         nullptr},
        {"last slot past the image",
         [](ScriptImageBuilder& b) {
             if ((b.proper_bytes() - b.stack()) % 8 != 0) b.reserve(4);
             b.ref(ScriptState::kStackLast, b.proper_bytes() - 4);
         },
         "stack outside the image"},
        {"stack below the image", [](ScriptImageBuilder& b) { plant_unlisted(b, ScriptState::kStack, 0xFFFFFFF8); },
         "stack outside the image"},
        {"a recovery point", [](ScriptImageBuilder& b) { b.ref(ScriptState::kRecovery, b.stack()); },
         "a recovery point in the state record"},
        {"a null recovery point", [](ScriptImageBuilder& b) { b.ref(ScriptState::kRecovery, kNullRef); }, nullptr},
        // A call mark whose record (here at guest 0x100, a null page) an
        // error report would read: below the top, it is a running call.
        {"a call mark in the last slot below the top",
         [](ScriptImageBuilder& b) {
             b.put32(b.stack() + 8, kTagMark);
             b.put32(b.stack() + 12, 0x100);
             b.set_top(2);
         },
         "a call mark on the stack"},
        {"a call mark in the stack's first slot",
         [](ScriptImageBuilder& b) {
             b.put32(b.stack(), kTagMark);
             b.put32(b.stack() + 4, 0x100);
             b.set_top(1);
         },
         "a call mark on the stack"},
        {"a call mark at the top",
         [](ScriptImageBuilder& b) {
             b.put32(b.stack() + 8, kTagMark);
             b.put32(b.stack() + 12, 0x100);
             b.set_top(1);
         },
         nullptr},
        {"a field listed one byte into the recovery point",
         [](ScriptImageBuilder& b) { b.ref(ScriptState::kRecovery + 1, 0); }, "listed field across two words"},
        {"stack on the state record", [](ScriptImageBuilder& b) { b.ref(ScriptState::kStack, 72); },
         "stack on the state record"},
        {"stack last below the stack",
         [](ScriptImageBuilder& b) { b.ref(ScriptState::kStackLast, b.stack() - 8); }, "stack outside the image"},
    };
    for (const Row& row : rows) {
        ScriptImageBuilder b{kSlots, 8, 8};
        row.damage(b);
        testing::internal::CaptureStderr();
        const uint32_t state = load(b);
        const std::string log = testing::internal::GetCapturedStderr();
        if (row.fault) {
            EXPECT_EQ(state, 0u) << row.name;
            EXPECT_NE(log.find(refusal(row.fault)), std::string::npos) << row.name << ": " << log;
        } else {
            EXPECT_EQ(state, b.base()) << row.name << ": " << log;
        }
    }
}

// A listed field one byte into the recovery point's word, which is 0 as
// stored: relocated, it would fill that word's upper bytes with the image
// base's, and the first push of the machine mask, on a full stack, would
// break to that address. The loader refuses the image; the mask is 0.
TEST_F(ScriptImageBounds, AFieldAcrossTheRecoveryPointNeverBecomesOne) {
    const uint32_t kSlots = 16;
    ScriptImageBuilder b{kSlots, 8, 8};
    b.set_top(kSlots - 1);  // the last slot: the push overflows
    b.ref(ScriptState::kRecovery + 1, 0);
    const uint32_t object = heap(64, 4);
    wr32(object + kObjectScriptName, text("main"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(load(b), 0u);
    EXPECT_EQ(GuestCall(0x0009E0B0).args({object}).pops(0).result(Result::Eax).run().eax, 0u);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(refusal("listed field across two words")), std::string::npos) << log;
    EXPECT_EQ(rd32(b.base() + ScriptState::kRecovery), 0u);
}

// Programs over globals g = 6, T = {g = 7}, f = a script function
// answering 4; one word of the image damaged per case.
TEST_F(ScriptImageBounds, RecordsOutsideTheImageAreNotFollowed) {
    FakeFn type_error(0x0009FD30, 0);
    type_error.args(3);
    struct Parts {
        Ref g, t_name, f_name, t, f_closure, f_proto, globals;
    };
    struct Row {
        const char* name;
        void (*damage)(ScriptImageBuilder& b, const Parts& p);
        // GETGLOBAL of string constant k, then CALL with one result when
        // `call`, GETDOTTED g when `dotted`; the one result.
        uint32_t constant;
        bool call, dotted;
        int32_t tag;
        float number;
        const char* line;
    } rows[] = {
        {"g as built", [](ScriptImageBuilder&, const Parts&) {}, 0, false, false, kTagNumber, 6.0f, nullptr},
        {"f as built", [](ScriptImageBuilder&, const Parts&) {}, 2, true, false, kTagNumber, 4.0f, nullptr},
        {"T.g as built", [](ScriptImageBuilder&, const Parts&) {}, 1, false, true, kTagNumber, 7.0f, nullptr},
        {"the globals table past the image",
         [](ScriptImageBuilder& b, const Parts&) { plant_unlisted(b, ScriptState::kGlobals, b.proper_bytes()); }, 0,
         false, false, kTagNil, 0, "outside the image"},
        {"the globals' nodes reaching past the image",
         [](ScriptImageBuilder& b, const Parts& p) { plant_unlisted(b, p.globals, b.proper_bytes() - 20); }, 0, false,
         false, kTagNil, 0, "outside the image"},
        {"a key string past the image",
         [](ScriptImageBuilder& b, const Parts& p) { plant_unlisted_global(b, 4, p.g, b.proper_bytes()); },
         0, false, false, kTagNil, 0, "[SCRIPT] string "},
        {"the table T past the image",
         [](ScriptImageBuilder& b, const Parts& p) { plant_unlisted_global(b, 12, p.t, b.proper_bytes()); },
         1, false, true, kTagNil, 0, "[SCRIPT] table "},
        {"the closure of f past the image",
         [](ScriptImageBuilder& b, const Parts& p) {
             plant_unlisted_global(b, 12, p.f_closure, b.proper_bytes() - 8);
         },
         2, true, false, kTagFunction, 0, "[SCRIPT] function "},
        {"f with a negative parameter count",
         [](ScriptImageBuilder& b, const Parts& p) { b.put16(p.f_proto + ScriptProto::kParams, 0xFFFF); }, 2, true,
         false, kTagNil, 0, "its parameters past the stack: not run"},
        {"the prototype of f past the image",
         [](ScriptImageBuilder& b, const Parts& p) { plant_unlisted(b, p.f_closure, b.proper_bytes() - 64); }, 2,
         true, false, kTagNil, 0, "not run"},  // the same line's site: logged once
        {"the code of f past the image",
         [](ScriptImageBuilder& b, const Parts& p) {
             plant_unlisted(b, p.f_proto + ScriptProto::kCode, b.proper_bytes());
         },
         2, true, false, kTagNil, 0, "[SCRIPT] bytecode at "},
    };
    std::string seen;
    for (const Row& row : rows) {
        ScriptImageBuilder b{32, 8, 8};
        Parts p{};
        p.g = b.string("g");
        p.t_name = b.string("T");
        p.f_name = b.string("f");
        p.globals = b.globals();
        p.t = b.table(4);
        b.set_node(p.t, test_name_hash("g") & 3, Value::string(p.g), Value::number(7.0f));
        p.f_proto = b.proto(code({I(op::PUSHINT, operand_s(4)), I(op::RETURN, 0)}));
        p.f_closure = b.script_closure(p.f_proto);
        b.set_node(p.globals, test_name_hash("g") & 7, Value::string(p.g), Value::number(6.0f));
        b.set_node(p.globals, test_name_hash("T") & 7, Value::string(p.t_name), Value::table(p.t));
        b.set_node(p.globals, test_name_hash("f") & 7, Value::string(p.f_name), Value::function(p.f_closure));
        std::vector<Instruction> program{I(op::GETGLOBAL, row.constant)};
        if (row.call) program.push_back(I(op::CALL, operand_ab(0, 1)));
        if (row.dotted) program.push_back(I(op::GETDOTTED, 0));
        program.push_back(I(op::RETURN, 0));
        const Ref proto = b.proto(code(program));
        b.set_strings(proto, {p.g, p.t_name, p.f_name});
        const Ref closure = b.script_closure(proto);
        b.reserve(64);  // room past the records the cases point into
        row.damage(b, p);
        testing::internal::CaptureStderr();
        const Results r = run_loaded(b, closure);
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_EQ(r.size(), 1u) << row.name << ": " << log;
        EXPECT_EQ(r[0].first, row.tag) << row.name;
        if (row.tag == kTagNumber) {
            EXPECT_EQ(r[0].second, bits(row.number)) << row.name;
        }
        // A line comes once per site in a test: the log so far holds it.
        seen += log;
        if (row.line) {
            EXPECT_NE(seen.find(row.line), std::string::npos) << row.name << ": " << seen;
        } else {
            EXPECT_EQ(log.find("outside"), std::string::npos) << row.name << ": " << log;
        }
    }
}

TEST_F(ScriptImageBounds, CodeThatRunsOffTheImageEnds) {
    // The prototype's code is the image's last record: its last instruction
    // ends the image, or starts in its last bytes.
    struct Row {
        const char* name;
        std::vector<Instruction> program;
        uint32_t cut;  // bytes of the code left out of the image
        size_t results;
    } rows[] = {
        {"a return in the last bytes", {I(op::PUSHINT, operand_s(5)), I(op::RETURN, 0)}, 0, 1},
        {"no return", {I(op::PUSHINT, operand_s(5))}, 0, 0},
        {"a four-byte word cut by the end", {I(op::PUSHINT, operand_s(5)), I(op::PUSHINT, operand_s(6))}, 2, 0},
    };
    std::string seen;
    for (const Row& row : rows) {
        ScriptImageBuilder b{32, 8, 8};
        const Ref proto = b.proto({});
        const Ref closure = b.script_closure(proto);
        auto put8 = [&b](Ref r, uint8_t v) {
            const uint32_t shift = 8 * (r & 3), w = b.get32(r & ~3u);
            b.put32(r & ~3u, (w & ~(0xFFu << shift)) | (uint32_t{v} << shift));
        };
        const std::vector<uint8_t> bytes = code(row.program);
        const uint32_t kept = static_cast<uint32_t>(bytes.size()) - row.cut;
        b.reserve(kept);
        const Ref start = b.proper_bytes() - kept;
        for (uint32_t i = 0; i < kept; i++) put8(start + i, bytes[i]);
        b.ref(proto + ScriptProto::kCode, start);
        testing::internal::CaptureStderr();
        const Results r = run_loaded(b, closure);
        const std::string log = testing::internal::GetCapturedStderr();
        seen += log;
        EXPECT_EQ(r.size(), row.results) << row.name << ": " << log;
        if (row.results == 0) {
            EXPECT_NE(seen.find("[SCRIPT] bytecode at "), std::string::npos) << row.name << ": " << seen;
        }
    }
}

TEST_F(ScriptImageBounds, AnOverflowRaisesTheLimitOnlyOverTheImage) {
    FakeFn raise(0x0009FEC0, 0);
    raise.args(2);
    for (const bool room : {true, false}) {
        ScriptImageBuilder b{16, 8, 8};
        // The image ends 40 slots past the last slot, or 4 bytes short.
        const uint32_t want = b.stack() + 8 * 16 + 8 * 40;
        if (b.proper_bytes() < want) b.reserve(want - b.proper_bytes() - (room ? 0 : 4));
        ASSERT_EQ(b.proper_bytes(), room ? want : want - 4) << "the builder's records grew";
        b.set_top(15);
        const uint32_t state = load(b);
        ASSERT_NE(state, 0u);
        const uint32_t last = rd32(state + ScriptState::kStackLast);
        GuestCall(0x0009FF50).args({state, 1}).pops(0).run();
        EXPECT_EQ(rd32(state + ScriptState::kStackLast), room ? last + 320 : last) << room;
        EXPECT_EQ(raise.calls.size(), room ? 1u : 2u) << room;
    }
}

TEST_F(ScriptImageBounds, APushWritesOnlyInsideTheStack) {
    // A top the loader's check lets through (one past the last slot), and
    // one below the stack, as a damaged frame leaves it.
    for (const int32_t below : {0, 1}) {
        ScriptImageBuilder b{16, 8, 8};
        b.reserve(400);
        const uint32_t state = load(b);
        const uint32_t stack = rd32(state + ScriptState::kStack), last = rd32(state + ScriptState::kStackLast);
        const uint32_t top = below ? stack - 8 : last + 8;
        const uint32_t before[2] = {rd32(top), rd32(top + 4)};
        wr32(state + ScriptState::kTop, top);
        GuestCall(0x0009F320).args({state}).pops(0).run();
        EXPECT_EQ(rd32(top), before[0]) << below;
        EXPECT_EQ(rd32(top + 4), before[1]) << below;
        EXPECT_EQ(rd32(state + ScriptState::kTop), top) << below;
    }
}

TEST_F(ScriptImageBounds, LineAndLocalRecordsEndAtTheImage) {
    // Line records {2, 5} as the image's last record read as if their end
    // entry followed them.
    std::vector<int32_t> answers[2];
    for (const bool terminated : {true, false}) {
        ScriptImageBuilder b{16, 8, 8};
        const Ref proto = b.proto({});
        b.set_line_info(proto, terminated ? std::vector<int32_t>{2, 5, 1000} : std::vector<int32_t>{2, 5});
        ASSERT_EQ(b.get32(proto + ScriptProto::kLineInfo) + (terminated ? 12u : 8u), b.proper_bytes());
        ASSERT_NE(load(b), 0u);
        const uint32_t info = rd32(b.at(proto) + ScriptProto::kLineInfo);
        testing::internal::CaptureStderr();
        for (const int32_t pc : {0, 3, 7}) {
            answers[terminated ? 0 : 1].push_back(static_cast<int32_t>(
                GuestCall(0x0009F570).args({info, static_cast<uint32_t>(pc), 1, 0}).pops(0).result(Result::Eax).run().eax));
        }
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.find("[SCRIPT] line records at ") != std::string::npos, !terminated) << log;
    }
    EXPECT_EQ(answers[0], answers[1]);

    // Three local records counted, one in the image: the first names "a",
    // the walk stops at the image's end.
    ScriptImageBuilder b{16, 8, 8};
    const Ref a = b.string("a");
    const Ref proto = b.proto({});
    b.set_locals(proto, {{a, 0, 9}});
    b.put32(proto + ScriptProto::kLocalCount, 3);
    // The image ends with the builder's spare word after the record: the
    // second record is cut.
    ASSERT_EQ(b.get32(proto + ScriptProto::kLocals) + 16, b.proper_bytes());
    ASSERT_NE(load(b), 0u);
    EXPECT_EQ(GuestCall(0x000B41D0).args({b.at(proto), 1, 0}).pops(0).result(Result::Eax).run().eax, b.at(a) + 20);
    testing::internal::CaptureStderr();
    EXPECT_EQ(GuestCall(0x000B41D0).args({b.at(proto), 2, 0}).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[SCRIPT] local records at "), std::string::npos);
}

}  // namespace
