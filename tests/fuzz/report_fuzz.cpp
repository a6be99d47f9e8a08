// Fuzz target of the script error report's image texts: the input's text
// area planted where the image holds the report's texts and formats (the
// report's format, the traceback's and the listing's, the type names'
// table and whatever its words point to), over guest RAM as the layout maps
// it, so a text or table word that leads out of it is one the report must
// leave out. Then the report of the input's message with its traceback and
// its listing, made by a command that the protected call runs with the
// input's count of arguments of every kind (a call mark among them whose
// record lies where the input says, in the text area too), as a failed check makes it (a
// raise inside it breaks to that call); the option letters' and the
// listing's switch tables are planted sound. The debug print formats as the game's does,
// into a buffer with a guard after it: the report must read only mapped
// memory and write nothing past the print's buffer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "../guest/script/script_image_builder.h"
#include "guest/crt/crt.h"
#include "guest/script/script_layout.h"
#include "guest/script/script_state.h"
#include "guest_fuzz.h"
#include "report_seeds.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/mapped_ram.h"

using namespace vavodo_test;

namespace {

const uint32_t kMessage = 0x00700000, kMessageBytes = 1024;
const uint32_t kOut = 0x00710000, kOutBytes = 512, kGuardBytes = 64;
const uint8_t kGuard = 0xA5;
const uint32_t kStateBase = 0x00600000;
// The command the protected call runs: it makes the report, as a command's
// failed check does.
const uint32_t kCommand = 0x0016FF10;

void stop(const char* what, uint32_t a) {
    fprintf(stderr, "[FUZZ] %s %08X\n", what, a);
    __builtin_trap();
}

// The switch tables the description and the listing pick their cases
// through: case c at the routine's begin + 16 c, the tables in case order.
void plant_switches() {
    for (uint32_t k = 0; k < 5; k++) wr32(0x0009FE88 + 4 * k, 0x0009FDA0 + 16 * k);
    for (uint32_t c = 'S'; c <= 'n'; c++) wr8(0x0009FE49 + c, 4);
    const char letters[4] = {'S', 'l', 'n', 'f'};
    for (uint8_t i = 0; i < 4; i++) wr8(0x0009FE49 + static_cast<uint8_t>(letters[i]), i);
    for (uint32_t k = 0; k < 5; k++) wr32(0x0009E4B8 + 4 * k, 0x0009E3C0 + 16 * k);
}

// A state whose stack holds the command's function and `arguments` values
// of every kind in turn above it, the last a call mark whose record is at
// `record` (a value a script could take out of a table); its extent noted,
// as the loader notes a level's image.
uint32_t plant_state(uint32_t arguments, uint32_t record) {
    ScriptImageBuilder b(32);
    const Ref command = b.c_closure(kCommand), text = b.string("text");
    b.stack_value(0, Value::function(command));
    const Value kinds[7] = {Value::nil(),
                            Value::number(2.5f),
                            Value::string(text),
                            Value::table(b.table(2)),
                            Value::function(command),
                            Value::raw(script::kTagUserdata, 0x77),
                            Value::raw(script::kTagMark, record)};
    for (uint32_t k = 0; k < arguments; k++) b.stack_value(1 + k, kinds[k % 7]);
    b.set_top(1 + arguments);
    const uint32_t state = b.plant(kStateBase);
    script::g_script_loaded_image = {state, kStateBase, kStateBase + b.proper_bytes()};
    return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vavodo_fuzz::FuzzGuest guest;
    MappedRam ram;
    vavodo_fuzz::InputReader input(data, size);
    const uint32_t arguments = input.byte() % 8;
    uint32_t record = 0;
    for (uint32_t i = 0; i < 4; i++) record |= uint32_t{input.byte()} << (8 * i);
    for (uint32_t k = 0; k < vavodo_fuzz::kReportTextsBytes; k++) wr8(vavodo_fuzz::kReportTexts + k, input.byte());
    const std::string message = input.rest(kMessageBytes - 1);
    for (uint32_t k = 0; k < message.size(); k++) wr8(kMessage + k, static_cast<uint8_t>(message[k]));
    wr8(kMessage + static_cast<uint32_t>(message.size()), 0);
    plant_switches();
    const uint32_t state = plant_state(arguments, record);
    wr32(script::g_script_state, state);
    for (uint32_t k = 0; k < kGuardBytes; k++) wr8(kOut + kOutBytes + k, kGuard);

    FakeFn print(0x000E3CA0, 0);
    print.args(0).body([](const FakeCall& c) {
        vavodo_fuzz::spend();
        crt_format_into(kOut, kOutBytes, rd32(c.esp + 4), c.esp + 8);
        for (uint32_t k = 0; k < kGuardBytes; k++)
            if (rd8(kOut + kOutBytes + k) != kGuard) stop("a write past the print's buffer", kOut + kOutBytes + k);
    });
    // A raise inside the report (a description's pushes that overflow the
    // stack) breaks to the protected call and skips the command's host
    // frame: the command records no arguments and calls with
    // vavodo_call_cdecl.
    FakeFn command(kCommand, 0);
    command.args(0).body([](const FakeCall&) {
        vavodo_call_cdecl(sub_0009EEF0, 0x0016FF11, {kMessage, 1, 1});
        g_eax = 0;
    });
    const uint8_t reports = rd8(script::g_script_error_reports);
    const uint32_t status = GuestCall(0x000A05E0).args({state, arguments, 0}).pops(0).result(Result::Eax).run().eax;
    if (command.count() != 1) stop("the command not called", static_cast<uint32_t>(command.count()));
    // A report that ran to its end is counted.
    if (status == 0 && rd8(script::g_script_error_reports) != static_cast<uint8_t>(reports + 1))
        stop("the report not counted", reports);
    return 0;
}
