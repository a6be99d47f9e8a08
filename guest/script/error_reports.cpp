// Script error reports: the message through the game's debug print, with a
// traceback and an argument listing on request.
#include "guest/script/script_values.h"

namespace script {

namespace {

const uint32_t kReportFormat = 0x0017A620;
const uint32_t kTracebackLevels = 4, kListingSlots = 10;

}  // namespace

}  // namespace script

using namespace script;

// (message, traceback switch, listing switch): the switches' low bytes
// count; pops 0.
void sub_0009EEF0() {
    const uint32_t message = vavodo_arg(0);
    const uint8_t traceback = static_cast<uint8_t>(vavodo_arg(1)), listing = static_cast<uint8_t>(vavodo_arg(2));
    vavodo_call_cdecl(sub_000E3CA0, 0x0009EEF1, {kReportFormat, message});
    if (traceback != 0) vavodo_call_cdecl(sub_0009E290, 0x0009EEF2, {kTracebackLevels});
    if (listing != 0) vavodo_call_cdecl(sub_0009E3B0, 0x0009EEF3, {kListingSlots});
    wr8(g_script_error_reports, static_cast<uint8_t>(rd8(g_script_error_reports) + 1));
    vavodo_ret();
}
