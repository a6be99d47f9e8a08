// Raising exceptions and statuses (swallowed), assertions and the
// stack-walking exports.
#include <cfenv>
#include <cstdio>

#include "kernel/bridge.h"
#include "kernel/rtl_errors.h"
#include "kernel/rtl_guest.h"

namespace {

int s_raise_count;  // plain counter: diagnostics only
// Raises beyond the tenth are still counted and handled, just no longer printed, so a guest that
// raises in a loop does not flood stderr.
const int kRaiseLogLimit = 10;
// Number of bytes that bridge_RtlCaptureContext checks and clears.
const uint32_t kContextBytes = 716;

}  // namespace

// Logs the raise and returns, so the guest continues after the call; no handler is searched for or
// run here.
void xbox_RtlRaiseException(uint32_t record) {
    int number = ++s_raise_count;
    // The code is the first 32-bit word of the record. An unreadable record counts as code 0,
    // which also lies outside the range tested below.
    uint32_t code = bridge_range_ok(record, 4) ? rd32(record) : 0;
    if (number <= kRaiseLogLimit) {
        fprintf(stderr, "  [KERNEL] RtlRaiseException: record=0x%08X code=0x%08X (#%d)\n", record, code, number);
        fflush(stderr);
    }
    // Floating-point exceptions: leave the host's status clean for the code
    // that continues after the swallowed raise.
    if (code >= 0xC0000090 && code <= 0xC0000096) std::feclearexcept(FE_ALL_EXCEPT);
}

// Null texts print as "?", because passing a null pointer to %s is undefined.
void xbox_RtlRip(const char* function, const char* expression, const char* message) {
    xbox_log(XBOX_LOG_ERROR, "RTL", "RtlRip: %s - %s: %s", function ? function : "?", expression ? expression : "?",
             message ? message : "?");
}

// (record)
void bridge_RtlRaiseException() {
    xbox_RtlRaiseException(bridge_arg(0));
    g_eax = 0;
}

// (status)
void bridge_RtlRaiseStatus() {
    // Printed on every call; the limit of ten covers RtlRaiseException only.
    fprintf(stderr, "  [KERNEL] RtlRaiseStatus: 0x%08X (swallowed)\n", bridge_arg(0));
    fflush(stderr);
    g_eax = 0;
}

void bridge_ExRaiseException() {
    g_eax = 0;
}

void bridge_ExRaiseStatus() {
    g_eax = 0;
}

// (assertion, file, line, message)
void bridge_RtlAssert() {
    // Both texts are arguments of the same log call, so each needs its own buffer.
    char assertion[512], file[512];
    xbox_log(XBOX_LOG_ERROR, "RTL", "RtlAssert: %s:%u %s", rtl_guest_text(bridge_arg(1), file, sizeof file),
             bridge_arg(2), rtl_guest_text(bridge_arg(0), assertion, sizeof assertion));
    g_eax = 0;
}

// (function, expression, message)
void bridge_RtlRip() {
    char function[512], expression[512], message[512];
    // A zero guest pointer stays null here, which lets xbox_RtlRip substitute its "?".
    const char* f = bridge_arg(0) ? rtl_guest_text(bridge_arg(0), function, sizeof function) : nullptr;
    const char* e = bridge_arg(1) ? rtl_guest_text(bridge_arg(1), expression, sizeof expression) : nullptr;
    const char* m = bridge_arg(2) ? rtl_guest_text(bridge_arg(2), message, sizeof message) : nullptr;
    xbox_RtlRip(f, e, m);
    g_eax = 0;
}

// (context)
void bridge_RtlCaptureContext() {
    uint32_t context = bridge_arg(0);
    // No registers are captured: the guest gets a context of zeros, or an untouched one if the
    // range is not valid.
    if (bridge_range_ok(context, kContextBytes)) vavodo_fill(context, 0, kContextBytes);
    g_eax = 0;
}

// A result of 0 reports no frames, and the caller's buffer is not written.
void bridge_RtlCaptureStackBackTrace() {
    g_eax = 0;
}

void bridge_RtlWalkFrameChain() {
    g_eax = 0;
}

// (caller, caller's caller)
void bridge_RtlGetCallersAddress() {
    // The two output pointers are checked separately, so a bad first one does not keep the second
    // from being set to 0.
    for (int k = 0; k < 2; k++)
        if (bridge_range_ok(bridge_arg(k), 4)) wr32(bridge_arg(k), 0);
    g_eax = 0;
}

void bridge_RtlMapGenericMask() {
    g_eax = 0;
}
