// Script images: relocation, the loader and its refusals, the reset and the
// per-frame step.
#include <cstdio>
#include <limits>
#include <vector>

#include "guest/script/script_state.h"
#include "script_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

// Checks how a script image is brought into use, and how the script globals are reset and stepped.
// An image at kHeader is a count word, a list of that many field offsets, then the image proper,
// whose first byte is the base; loading adds the base to each listed field in place and stores the
// base in g_script_state. Because loading rewrites the image, tests that load twice build it again
// first. The reset and step tests plant the globals, run one routine and read them back, while
// fakes record the calls it makes.
class ScriptImageLoad : public ScriptBench {};

// The base follows from this address and the list length: with three entries it would be
// 0x00640000 + 4 + 12 = 0x00640010.
const uint32_t kHeader = 0x00640000;

// Drops the returned value, for tests that judge a load by what it leaves in memory.
void load(uint32_t image) {
    GuestCall(0x0009F1A0).args({image}).pops(0).result(Result::Eax).run();
}

TEST_F(ScriptImageLoad, RelocatesTheListedFields) {
    ScriptImageBuilder b;
    const Ref closure = b.c_closure(0x000A1230);
    const Ref back = b.reserve(8);
    b.ref(back, ScriptImageBuilder::state());  // stored 0: becomes the base itself
    b.ref(back + 4, kNullRef);                 // stored 0xFFFFFFFF: becomes 0
    b.relocatable(kHeader);
    const uint32_t base = b.base();
    ASSERT_EQ(base, kHeader + 4 + 4 * b.relocation_count());
    // A value no load would produce, so the check below proves that the loader wrote the global.
    wr32(g_script_state, 0x1234);

    FakeFn install(0x0009F0C0, 0);
    const GuestCallResult r = GuestCall(0x0009F1A0).args({kHeader}).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(rd32(g_script_state), base);
    EXPECT_EQ(rd32(b.at(back)), base);
    EXPECT_EQ(rd32(b.at(back) + 4), 0u);
    EXPECT_EQ(rd32(base + ScriptState::kStack), b.at(b.stack()));
    EXPECT_EQ(rd32(base + ScriptState::kGlobals), b.at(b.globals()));
    EXPECT_EQ(rd32(b.at(closure)), 0x000A1230u);  // a code address is not relocated
    // These two fields are filled in by the loader, not by relocation. MachineImageRelocatesOnly
    // shows the count keeping the image's own value when that step is not run.
    EXPECT_EQ(rd32(base + ScriptState::kCFunctionCount), 500u);
    EXPECT_EQ(rd32(base + ScriptState::kCFunctions), 0x001755E0u);
    EXPECT_EQ(install.calls.size(), 0u);  // the debugger switch is off
}

TEST_F(ScriptImageLoad, EmptyListAndTheDebuggerSwitch) {
    wr32(kHeader, 0);
    // The first word of the image proper. With a count of zero no field is listed, so 0x77 must
    // survive, and the base is kHeader + 4, straight after the count.
    wr32(kHeader + 4, 0x77);
    wr8(g_script_debug, 1);
    FakeFn install(0x0009F0C0, 0);
    load(kHeader);
    EXPECT_EQ(rd32(g_script_state), kHeader + 4);
    EXPECT_EQ(rd32(kHeader + 4), 0x77u);
    EXPECT_EQ(rd32(kHeader + 4 + 24), 500u);
    EXPECT_EQ(install.calls.size(), 1u);
}

TEST_F(ScriptImageLoad, MachineImageRelocatesOnly) {
    ScriptImageBuilder b;
    b.relocatable(kHeader);
    wr32(g_script_state, 0x1234);
    const GuestCallResult r = GuestCall(0x0009E190).args({kHeader}).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, b.base());
    // This routine hands the base back in eax and leaves the current state alone, whereas the
    // loader stores the base and returns 0.
    EXPECT_EQ(rd32(g_script_state), 0x1234u);
    EXPECT_EQ(rd32(b.base() + ScriptState::kStack), b.at(b.stack()));
    EXPECT_EQ(rd32(b.base() + ScriptState::kCFunctionCount), 0x5A5Au);
}

// The chunk-size note: the last valid and first invalid extent of each test.
TEST_F(ScriptImageLoad, RefusesAnImageThatReachesOutsideItsChunk) {
    ScriptImageBuilder b;
    // Eight bytes, so that the list entry can also be pointed at spare + 4, a whole word that no
    // other entry names.
    const Ref spare = b.reserve(8);
    b.ref(spare, 0);
    b.relocatable(kHeader);
    // The size covers the count, the list and the image proper; proper_bytes() leaves out the
    // count and list, so field offsets are measured against it.
    const uint32_t n = b.relocation_count(), size = b.relocatable_bytes();
    const uint32_t proper = b.proper_bytes();
    // Where the spare field's list entry is.
    uint32_t spare_entry = 0;
    // List entries are offsets from the base, so they compare directly with the Ref. Each case
    // then rewrites this one entry and leaves the others as built.
    for (uint32_t i = 0; i < n; i++)
        if (rd32(kHeader + 4 + 4 * i) == spare) spare_entry = kHeader + 4 + 4 * i;
    ASSERT_NE(spare_entry, 0u);

    // Cases come in pairs around a limit. A field is 4 bytes, so proper - 4 is the last that fits
    // and proper - 3 would end one byte outside. A stored offset may be as high as proper - 1,
    // while proper itself is refused. The duplicate case stores the value the globals field
    // already has, so the repeated entry is its one fault; relocating that field twice would add
    // the base twice.
    struct Case {
        const char* name;
        uint32_t size;
        uint32_t entry;   // the spare field's list entry
        uint32_t stored;  // what the spare field holds
        const char* fault;  // nullptr: loads
    } cases[] = {
        {"whole image", size, spare, 0, nullptr},
        {"list past the chunk", 4 + 4 * n - 1, spare, 0, "relocation list past the chunk"},
        {"list fills the chunk", 4 + 4 * n, spare, 0, "state record past the chunk"},
        {"last field of the image", size, proper - 4, proper - 1, nullptr},
        {"field past the image", size, proper - 3, 0, "listed field outside the image"},
        {"offset past the image", size, spare, proper, "offset outside the image"},
        {"null offset", size, spare, 0xFFFFFFFF, nullptr},
        // Every listed field a word of its own.
        {"the next word", size, spare + 4, 0, nullptr},
        {"a field one byte into a word", size, spare + 1, 0, "listed field across two words"},
        {"a field two bytes into a word", size, spare + 2, 0, "listed field across two words"},
        {"a field three bytes into a word", size, spare + 3, 0, "listed field across two words"},
        {"a field listed twice", size, ScriptState::kGlobals, b.globals(), "field listed twice"},
    };
    for (const Case& c : cases) {
        // Clears what the previous case left, relocated fields included, before the image is built
        // again.
        for (uint32_t i = 0; i < size + 16; i += 4) wr32(kHeader + i, 0);
        b.relocatable(kHeader);
        wr32(spare_entry, c.entry);
        // Skips the store when the field would run past the image: for proper - 3 the sum is
        // proper + 1.
        if (c.entry + 4 <= proper) wr32(b.base() + c.entry, c.stored);
        // Taken after the case's edits and before the load, so a difference can come from the load
        // alone.
        std::vector<uint8_t> before(size);
        for (uint32_t i = 0; i < size; i++) before[i] = rd8(kHeader + i);
        wr32(g_script_state, 0x1234);

        // Has to come before each load, since a note serves one load and is then used up.
        script_image_extent(kHeader, c.size);
        testing::internal::CaptureStderr();
        load(kHeader);
        const std::string log = testing::internal::GetCapturedStderr();
        if (c.fault) {
            EXPECT_EQ(rd32(g_script_state), 0x1234u) << c.name;
            bool same = true;
            // Every byte must match: a refusal has to be decided before the first field is
            // relocated, or the image would be left half converted.
            for (uint32_t i = 0; i < size; i++) same = same && rd8(kHeader + i) == before[i];
            EXPECT_TRUE(same) << c.name;
            char line[128];
            std::snprintf(line, sizeof line, "[SCRIPT] script image at %08X refused: %s\n", kHeader, c.fault);
            EXPECT_NE(log.find(line), std::string::npos) << c.name << ": " << log;
        } else {
            EXPECT_EQ(rd32(g_script_state), b.base()) << c.name;
            EXPECT_EQ(log.find("refused"), std::string::npos) << c.name;
        }
    }
}

TEST_F(ScriptImageLoad, TheNoteIsForOneLoadOfThatImage) {
    ScriptImageBuilder b;
    b.relocatable(kHeader);
    // A note for another chunk does not apply, and is used up.
    script_image_extent(kHeader + 0x1000, 8);
    // Had the 8-byte note applied, this load would be refused: the stack and globals fields are
    // both listed, so the count and list alone take at least 4 + 2 * 4 = 12 bytes.
    load(kHeader);
    EXPECT_EQ(rd32(g_script_state), b.base());
    // The first load relocated the fields in place, and a second pass over them would add the base
    // again.
    b.relocatable(kHeader);
    wr32(g_script_state, 0);
    load(kHeader);  // no note now: loads as the image says
    EXPECT_EQ(rd32(g_script_state), b.base());
}

// Records the calls a reset makes to three other routines. Each new object starts with empty call
// lists, so a test that resets several times makes one per reset.
struct ResetFakes {
    FakeFn registration{0x000E51B0, 0};
    ResetFakes() { registration.args(4); }
    FakeFn empty{0x000E47D0, 0};
    FakeFn clear_record{0x000E5EA0, 0};
};

// Gives each global a value the reset must change, apart from the last two, which it must keep. It
// also overwrites g_script_state, so a test that needs a real state has to set it afterwards.
void plant_host_globals() {
    wr32(g_script_self, 0x11);
    wr32(g_script_state, 0x00600000);
    wr32(g_script_c_calls, 3);
    wr32(g_script_l_calls, 4);
    wr32(g_script_dispatch_count, 5);
    wr32(g_script_call_depth, 6);
    wr8(g_script_error_reports, 7);
    wr32(g_script_instruction_rate, 0x3F800000);
    wr32(g_script_c_call_rate, 0x3F800000);
    wr8(g_script_run_flag, 0);
    wr32(g_script_step_depth, 9);
    wr32(g_script_instruction_count, 12);
    wr32(g_script_error_buffer_count, 2);
}

// Two globals do not go to zero: the run flag becomes 1 and the step depth -1. All 16 breakpoint
// words become -1 too.
void expect_reset_globals() {
    for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(rd32(g_script_breakpoints + 4 * i), 0xFFFFFFFFu) << i;
    for (uint32_t w : {g_script_self, g_script_state, g_script_c_calls, g_script_l_calls, g_script_dispatch_count,
                       g_script_call_depth, g_script_instruction_rate, g_script_c_call_rate}) {
        EXPECT_EQ(rd32(w), 0u) << std::hex << w;
    }
    EXPECT_EQ(rd8(g_script_error_reports), 0u);
    EXPECT_EQ(rd8(g_script_run_flag), 1u);
    EXPECT_EQ(rd32(g_script_step_depth), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(g_script_instruction_count), 12u);  // kept
    EXPECT_EQ(rd32(g_script_error_buffer_count), 2u);  // kept
}

TEST_F(ScriptImageLoad, FirstResetRegistersTheDebugVariables) {
    ResetFakes f;
    wr8(g_script_first_reset, 1);
    wr8(g_script_debug, 1);  // the first reset removes no debugger
    wr8(g_script_hooks_installed, 1);
    plant_host_globals();
    GuestCall(0x0009E4D0).pops(0).run();
    // Arguments 1 to 3 of each registration, in call order; argument 0 is 6 every time, the same
    // number the per-frame step passes to 0x000E5200.
    const uint32_t expected[][3] = {
        {0x0017A550, 2, 0x0017A400}, {0x0017A540, 2, 0x0043BA58}, {0x0017A530, 4, 0x0043B488},
        {0x0017A520, 2, 0x0043B480}, {0x0017A50C, 4, 0x0043B48C}, {0x0017A4F8, 2, 0x0043B484},
        {0x0017A4E8, 2, 0x0043B490}, {0x0017A4DC, 1, 0x0043B494}, {0x0017A4CC, 7, 0x0043B4A0},
    };
    // Stops the test on a wrong count, because the loop below indexes nine calls.
    ASSERT_EQ(f.registration.calls.size(), 9u);
    for (size_t i = 0; i < 9; i++) {
        const FakeCall& c = f.registration.calls[i];
        EXPECT_EQ(c.arg(0), 6u) << i;
        EXPECT_EQ(c.arg(1), expected[i][0]) << i;
        EXPECT_EQ(c.arg(2), expected[i][1]) << i;
        EXPECT_EQ(c.arg(3), expected[i][2]) << i;
    }
    // Clearing this flag is what sends later resets down the path that can remove the debugger.
    EXPECT_EQ(rd8(g_script_first_reset), 0u);
    EXPECT_EQ(f.empty.calls.size(), 0u);
    EXPECT_EQ(f.clear_record.calls.size(), 0u);
    EXPECT_EQ(rd8(g_script_hooks_installed), 1u);
    expect_reset_globals();
}

TEST_F(ScriptImageLoad, LaterResetRemovesTheDebuggerWhenSwitchedOn) {
    for (uint8_t debug : {0, 1}) {
        ResetFakes f;
        ScriptImageBuilder b;
        const uint32_t state = plant(b);
        wr32(state + ScriptState::kCallHook, 0x100);
        wr32(state + ScriptState::kLineHook, 0x200);
        wr8(g_script_first_reset, 0);
        wr8(g_script_debug, debug);
        wr8(g_script_hooks_installed, 1);
        plant_host_globals();
        // Must follow plant_host_globals(), which points the state elsewhere. The reset then
        // zeroes this global, so the checks below go through the local copy of the address.
        wr32(g_script_state, state);
        GuestCall(0x0009E4D0).pops(0).run();
        EXPECT_EQ(f.registration.calls.size(), 0u);
        EXPECT_EQ(f.empty.calls.size(), debug ? 1u : 0u);
        EXPECT_EQ(f.clear_record.calls.size(), debug ? 1u : 0u);
        EXPECT_EQ(rd32(state + ScriptState::kCallHook), debug ? 0u : 0x100u);
        EXPECT_EQ(rd32(state + ScriptState::kLineHook), debug ? 0u : 0x200u);
        EXPECT_EQ(rd32(state + ScriptState::kHooksAllowed), debug ? 0u : 1u);
        EXPECT_EQ(rd8(g_script_hooks_installed), debug ? 0u : 1u);
        expect_reset_globals();
    }
    // With no current state nothing is written through address 0.
    ResetFakes f;
    // The debug round above left the first-reset and hooks-installed flags at 0. The record is
    // still cleared, so the debug switch decides this, not the hooks flag.
    wr8(g_script_debug, 1);
    wr32(g_script_state, 0);
    GuestCall(0x0009E4D0).pops(0).run();
    EXPECT_EQ(f.clear_record.calls.size(), 1u);
}

TEST_F(ScriptImageLoad, SelfQuery) {
    wr32(g_script_self, 0x00801234);
    EXPECT_EQ(GuestCall(0x0009E180).pops(0).result(Result::Eax).run().eax, 0x00801234u);
}

TEST_F(ScriptImageLoad, PerFrameStepRates) {
    // Odd constants: the scale 0.75, the floor 0.375, the rate factor 3, the
    // unsigned bias 2^33 (the image's is 2^32).
    ImagePlanter().f32(0x001702F8, 0.75f).f32(0x0018AC58, 0.375f).f32(0x0018AC38, 3.0f).f32(0x00170628, 8589934592.0f);
    // Every ordered comparison with NaN is false, so it must land on the same side as a time that
    // is not above the floor.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float dt;
        uint32_t instructions, c_calls;
        float instruction_rate, c_call_rate;
    } cases[] = {
        // t = 0.75 above the floor: r = 3 / 0.75 = 4.
        {"above", 1.0f, 10, 0x80000001u, 40.0f, static_cast<float>((-2147483647.0 + 8589934592.0) * 4.0)},
        {"equal", 0.5f, 10, 10, 0.0f, 0.0f},
        {"below", 0.25f, 10, 10, 0.0f, 0.0f},
        {"NaN", nan, 10, 10, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        FakeFn channel(0x000E5200, 0);
        channel.args(1);
        FakeFn empty(0x000E47D0, 0);
        wr8(g_script_debug, 1);
        wr32(g_script_instruction_count, c.instructions);
        wr32(g_script_c_calls, c.c_calls);
        wr32(g_script_l_calls, 3);
        wr32(g_script_dispatch_count, 4);
        // Neither rate may keep this pattern: at or below the floor the step has to write 0, not
        // skip the store.
        wr32(g_script_instruction_rate, 0x12345678);
        wr32(g_script_c_call_rate, 0x12345678);
        GuestCall(0x0009E1D0).args({bits(c.dt)}).pops(0).run();
        EXPECT_EQ(rd32(g_script_instruction_rate), bits(c.instruction_rate)) << c.name;
        EXPECT_EQ(rd32(g_script_c_call_rate), bits(c.c_call_rate)) << c.name;
        ASSERT_EQ(channel.calls.size(), 1u) << c.name;
        EXPECT_EQ(channel.calls[0].arg(0), 6u);
        EXPECT_EQ(empty.calls.size(), 1u) << c.name;
        // The scaled time is written back into the argument slot.
        const float scaled = static_cast<float>(static_cast<double>(c.dt) * 0.75);
        // False for NaN alone, whose exact bits after scaling are not checked.
        if (c.dt == c.dt) {
            EXPECT_EQ(rd32(0x0119FFF0 - 4), bits(scaled)) << c.name;
        }
        // The counters start again from zero on every step, even when the rates were not computed
        // from them.
        for (uint32_t w : {g_script_instruction_count, g_script_c_calls, g_script_l_calls, g_script_dispatch_count}) {
            EXPECT_EQ(rd32(w), 0u) << c.name << std::hex << w;
        }
    }
    // With the debug switch off the step no longer calls 0x000E47D0, which the loop above saw once
    // per step.
    FakeFn channel(0x000E5200, 0);
    FakeFn empty(0x000E47D0, 0);
    wr8(g_script_debug, 0);
    GuestCall(0x0009E1D0).args({bits(1.0f)}).pops(0).run();
    EXPECT_EQ(empty.calls.size(), 0u);
}

}  // namespace
