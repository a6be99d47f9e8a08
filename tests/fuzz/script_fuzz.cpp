// Fuzz target of the script images: the input's image at the top of guest
// RAM (a read past it faults; the RAM noted as the layout maps it, so
// page zero and what lies past the end count as unmapped) noted with its size, as the level build notes
// its chunk, and loaded by the image loader, which checks it, relocates it
// in place and makes it the current state. Then the first calls into the
// loaded state: the machine event mask of an object named `main` (its
// global read as a machine table), and that global pushed by name and
// called under the protected call, as the host calls into scripts. The bytes below the image
// are filled with a pattern: a load or a run that writes outside the image
// changes them.
//
// The machine's tables are the VM bench's; every command of the C-function
// table is one fake that answers no results; the line tracing is faked and
// switched on for every run, so that it counts the instructions: past the
// budget it breaks to the protected call, as an error would (a script may
// loop for ever; the budget bounds the run, it is no finding). A C closure
// of the image names guest code as it stands: one that names no routine, or
// an entry no code reaches, is reported and skipped, which this target allows.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "guest/script/script_layout.h"
#include "guest/script/script_state.h"
#include "guest_fuzz.h"
#include "runtime/checked_calls.h"
#include "runtime/vavodo.h"
#include "script_seeds.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"
#include "support/mapped_ram.h"

using namespace vavodo_test;

namespace {

const uint32_t kMaxImage = 1u << 20, kPatternBytes = 4096;
const uint8_t kPattern = 0xA5;
// Instructions a run may execute before the tracing breaks it.
const uint32_t kInstructions = 10000;
// The one command every C-function record names; the text of the name
// called; the line hook word that switches tracing on.
const uint32_t kCommand = 0x0016FF10, kMainText = 0x00700000, kTracing = 0x0016FF20;
// The object whose machine the mask reads, and the event names' texts.
const uint32_t kObject = 0x00700100, kEventTexts = 0x00700200, kEventCount = 25;
const uint32_t kLineTracing = 0x000B5090;

// The call gate's reports of a C function that names no routine pass; the
// rest go to the checks the fuzz guest installed.
void (*s_checked)(const char*) = nullptr;
void unresolved_allowed(const char* line) {
    if (strncmp(line, "[ICALL] Failed to resolve VA ", 29) == 0) return;
    if (strncmp(line, "[ICALL] target ", 15) == 0 && strstr(line, " is not code") != nullptr) return;
    if (strncmp(line, "[UNREACHED] guest entry ", 24) == 0) return;
    s_checked(line);
}
struct UnresolvedAllowed {
    UnresolvedAllowed() {
        s_checked = g_vavodo_abi_report;
        __atomic_store_n(&g_vavodo_abi_report, &unresolved_allowed, __ATOMIC_RELEASE);
    }
    ~UnresolvedAllowed() { __atomic_store_n(&g_vavodo_abi_report, s_checked, __ATOMIC_RELEASE); }
};

void stop(const char* what, uint32_t a, uint32_t b) {
    fprintf(stderr, "[FUZZ] %s %08X %08X\n", what, a, b);
    __builtin_trap();
}

// Calls the state's global `main` with no arguments, protected.
void run_main(uint32_t state) {
    uint8_t lengths[64] = {};
    uint32_t opcode_of[50] = {};
    plant_vm_image_data(lengths, opcode_of);
    for (uint32_t n = 0; n < script::kScriptCFunctionCount; n++) {
        wr32(script::g_script_cfunctions + script::ScriptCFunction::kBytes * n + script::ScriptCFunction::kHandler,
             kCommand);
    }
    FakeFn command(kCommand, 0), tracing(kLineTracing, 0);
    // The break skips the fake's host frame: it records no arguments.
    uint32_t executed = 0;
    tracing.args(0).body([&](const FakeCall& c) {
        if (++executed > kInstructions) vavodo_call_cdecl(sub_000A04D0, 0x000B5091, {rd32(c.esp + 4), 1});
    });
    wr32(state + script::ScriptState::kCallHook, 0);
    wr32(state + script::ScriptState::kLineHook, kTracing);
    ImagePlanter().cstr(kMainText, "main");
    for (uint32_t i = 0; i < kEventCount; i++) {
        ImagePlanter().cstr(kEventTexts + 16 * i, "event" + std::to_string(i));
        wr32(script::g_script_event_names + 4 * i, kEventTexts + 16 * i);
    }
    wr32(kObject + script::kObjectScriptName, kMainText);
    GuestCall(0x0009E0B0).args({kObject}).pops(0).result(Result::Eax).run();
    GuestCall(0x0009F420).args({state, kMainText}).pops(0).run();
    GuestCall(0x000A05E0).args({state, 0, 0}).pops(0).result(Result::Eax).run();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vavodo_fuzz::FuzzGuest guest;
    MappedRam ram;
    UnresolvedAllowed unresolved;
    vavodo_fuzz::InputReader input(data, size);
    const std::string image = input.rest(kMaxImage);
    const uint32_t bytes = static_cast<uint32_t>(image.size());
    const uint32_t at = vavodo_fuzz::plant_at_ram_end(image, 4);
    vavodo_fill(at - kPatternBytes, kPattern, kPatternBytes);
    FakeFn debugger(0x0009F0C0, 0);
    debugger.returns_eax(1);

    script::script_image_extent(at, bytes);
    GuestCall(0x0009F1A0).args({at}).pops(0).result(Result::Eax).run();
    const uint32_t state = rd32(script::g_script_state);
    if (state != 0 && (state < at || state - at > bytes)) stop("the state lies outside the image", state, at);
    if (state != 0) run_main(state);
    for (uint32_t k = 0; k < kPatternBytes; k++)
        if (rd8(at - kPatternBytes + k) != kPattern) stop("a write below the image", at - kPatternBytes + k, at);
    return 0;
}
