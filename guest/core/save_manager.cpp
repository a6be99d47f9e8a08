// The save-game manager (FileLoader at g:0x6B9AC0): its construction and
// destruction, the save to write, the save screens' message with its
// stopwatch, the free bytes of the current drive, and the Stopwatch.
#include "guest/core/save_manager.h"

namespace {

// Stopwatch (28 bytes).
const uint32_t kPerTick = 0, kStart = 8, kTotal = 16, kRunning = 24;
const uint32_t kOne = 0x18AC38, kMessageThreshold = 0x18AC58;
const double kTicksPerSecond = 733333333.0;

uint64_t counter() {
    return vavodo_rdtsc();
}

// Array construction and destruction through the C runtime.
struct Member {
    uint32_t offset, size, count, construct, destroy;
};
const Member kMembers[3] = {
    {kLoaderMuSlots, 16, 8, 0x000EF610, 0x000F0660},
    {kLoaderDrives, 104, 9, 0x000F0170, 0x000EF600},
    {kLoaderEntries, kEntryBytes, kEntryCount, 0x000F0980, 0x000F0770},
};

// Constructs a Stopwatch at `watch`, started.
void start_stopwatch(uint32_t watch, uint32_t return_address) {
    g_ecx = watch;
    vavodo_call_args(sub_000F0C00, return_address, {1});
}

}  // namespace

// Constructor: eax this.
void sub_000F0350() {
    const uint32_t loader = g_ecx;
    wr32(loader + kLoaderLanguage, 0);
    wr32(loader + kLoaderListMode, 0);
    wr32(loader + 36, 0);
    for (uint32_t i = 0; i < 3; i++) {
        const Member& m = kMembers[i];
        vavodo_call_args(sub_000FFEDD, 0x000F0351 + i, {loader + m.offset, m.size, m.count, m.construct, m.destroy});
    }
    g_ecx = loader + kLoaderCurrent;
    vavodo_call(sub_000F0980, 0x000F0354);
    wr32(loader + kLoaderDriveIndex, 0);
    wr32(loader + 0x21866C, 1);
    wr32(loader + kLoaderSelected, 0);
    wr32(loader + 0x218674, 0);
    wr8(loader + kLoaderReplace, 0);
    start_stopwatch(loader + kLoaderStopwatchA, 0x000F0355);
    wr32(loader + 0x2186A0, rd32(kLoaderResetWord));
    start_stopwatch(loader + kLoaderMessageWatch, 0x000F0356);
    wr32(loader + kLoaderMessageMin, 0);
    wr32(loader + 0x2187CC, 1);
    wr32(loader + kLoaderMessageKind, 0);
    start_stopwatch(loader + kLoaderStopwatchC, 0x000F0357);
    wr32(loader + 0x2187F8, 0);
    vavodo_fill(loader + 0x2187FC, 0, 56);
    wr32(loader + kLoaderLastError, 0);
    wr16(loader + kLoaderMessageText, 0);
    wr16(loader + kLoaderSaveName, 0);
    vavodo_call(sub_000F0520, 0x000F0358);
    const uint32_t language = g_eax;
    wr32(loader + kLoaderLanguage, language == 0 || language > 6 ? 1 : language);
    wr32(loader + kLoaderSaveData, kSaveBuffer);
    wr32(loader + kLoaderSaveSize, 808);
    vavodo_fill(0x6B7A98, 0, 16);
    g_eax = loader;
    vavodo_ret();
}

// Destructor: current's image released, then the member arrays destroyed
// in reverse order.
void sub_000EFC40() {
    const uint32_t loader = g_ecx;
    g_ecx = loader + kLoaderCurrent;
    vavodo_call(sub_000F0770, 0x000EFC41);
    for (int i = 2; i >= 0; i--) {
        const Member& m = kMembers[i];
        vavodo_call_args(sub_000FFF9D, 0x000EFC44 - static_cast<uint32_t>(i), {loader + m.offset, m.size, m.count, m.destroy});
    }
    vavodo_ret();
}

// Set the save to write (wide name, size, image): eax 0; pops 12. SaveBuffer
// is cleared and made the data again.
void sub_000EF740() {
    const uint32_t loader = g_ecx, name = vavodo_arg(0), size = vavodo_arg(1), image = vavodo_arg(2);
    vavodo_call_args(sub_000FA8C6, 0x000EF741, {loader + kLoaderSaveName, name, 128});
    wr32(loader + kLoaderSaveSize, size);
    wr32(loader + kLoaderSaveImage, image);
    vavodo_fill(kSaveBuffer, 0, kSaveBufferBytes);
    wr32(loader + kLoaderSaveData, kSaveBuffer);
    g_eax = 0;
    vavodo_ret(12);
}

// Set the message (wide text, kind, minimum seconds): the message stopwatch
// stopped, and restarted (eax 1) only for a minimum above the image's
// threshold; pops 12.
void sub_000EF860() {
    const uint32_t loader = g_ecx, text = vavodo_arg(0), kind = vavodo_arg(1), minimum = vavodo_arg(2);
    vavodo_call_args(sub_000FA8C6, 0x000EF861, {loader + kLoaderMessageText, text, 128});
    wr32(loader + kLoaderMessageKind, kind);
    wr32(loader + kLoaderMessageMin, minimum);
    g_ecx = loader + kLoaderMessageWatch;
    vavodo_call(sub_000F0B50, 0x000EF862);
    float seconds;
    __builtin_memcpy(&seconds, &minimum, 4);
    if (static_cast<double>(seconds) > static_cast<double>(rdf(kMessageThreshold))) {
        g_ecx = loader + kLoaderMessageWatch;
        vavodo_call(sub_000F0B10, 0x000EF863);
    }
    vavodo_ret(12);
}

// Any memory-unit slot assigned: eax 1 at the first, else 0.
void sub_000EF8C0() {
    const uint32_t loader = g_ecx;
    uint32_t any = 0;
    for (uint32_t k = 0; k < 8 && !any; k++) {
        const uint32_t unit = loader + kLoaderMuSlots + 16 * k;
        if (rd32(unit + 4) != 0xFFFFFFFF && rd32(unit + 8) != 0xFFFFFFFF) any = 1;
    }
    g_eax = any;
    vavodo_ret();
}

// Free bytes on the current drive: the low word of the free-for-caller
// count. The guest returns a stack word the failed query never wrote; here
// a failure gives 0 (no free bytes).
void sub_000EF910() {
    const uint32_t loader = g_ecx;
    const uint32_t mark = g_esp;
    const uint32_t total = vavodo_locals(24, 4), used = total + 8, free = total + 16;
    g_ecx = loader + kLoaderDrives + 104 * rd32(loader + kLoaderDriveIndex);
    vavodo_call_args(sub_000F0CC0, 0x000EF911, {total, used, free});
    g_eax = g_eax ? rd32(free) : 0;
    vavodo_locals_release(mark);
    vavodo_ret();
}

// The same on the manager, for callers that have no ecx.
void sub_000EF490() {
    g_ecx = kLoader;
    vavodo_call(sub_000EF910, 0x000EF491);
    vavodo_ret();
}

// Stopwatch constructor (start flag): eax this; pops 4.
void sub_000F0C00() {
    const uint32_t watch = g_ecx, start = vavodo_arg(0);
    for (uint32_t off : {0u, 8u, 12u, 16u, 20u, 24u}) wr32(watch + off, 0);
    wrf(watch + kPerTick, vavodo_f32(static_cast<double>(rdf(kOne)) / kTicksPerSecond));
    if (start) {
        wr64(watch + kStart, counter());
        wr32(watch + kRunning, 1);
    }
    g_eax = watch;
    vavodo_ret(4);
}

// Restart: total 0, running from now; eax 1.
void sub_000F0B10() {
    const uint32_t watch = g_ecx;
    wr64(watch + kTotal, 0);
    wr64(watch + kStart, counter());
    wr32(watch + kRunning, 1);
    g_eax = 1;
    vavodo_ret();
}

// Stop: the running time added to the total.
void sub_000F0B50() {
    const uint32_t watch = g_ecx;
    if (rd32(watch + kRunning)) {
        wr64(watch + kTotal, rd64(watch + kTotal) + (counter() - rd64(watch + kStart)));
        wr64(watch + kStart, 0);
        wr32(watch + kRunning, 0);
    }
    vavodo_ret();
}

// Elapsed seconds, pushed on the x87 stack; the stopwatch unchanged.
void sub_000F0BA0() {
    const uint32_t watch = g_ecx;
    uint64_t ticks = rd64(watch + kTotal);
    if (rd32(watch + kRunning)) ticks += counter() - rd64(watch + kStart);
    vavodo_fpush(static_cast<double>(rdf(watch + kPerTick)) * static_cast<double>(static_cast<int64_t>(ticks)));
    vavodo_ret();
}
