// Profiling: a frame log of the last 3600 frame lengths (performance
// counter), a profile of 20 sections per frame in two banks that alternate
// every frame, two stopwatch timers and an overlay that draws them. Frame
// and section times come from the processor's time-stamp counter.
#include "guest/core/render_state.h"
#include "runtime/vavodo.h"

namespace {

// Frame log: 3600 records of 528 bytes and its state word in the game data.
const uint32_t kFrameLog = 0x4E16A8, kLogRecordBytes = 528, kLogRecords = 3600, kLogState = 0x1C3628;
const uint32_t kNextFrame = 0x6B17A8, kLogFull = 0x6B17AC, kPreviousCounter = 0x6B17B0;

// ProfileBlock.
const uint32_t kScriptWords = 0x6B17D8, kTimerB = 0x6B1800, kTicksPerSixtieth = 0x6B1804, kTimerBStart = 0x6B1808,
               kTimerA = 0x6B1810, kFillingBank = 0x6B1818, kFramesPerSecond = 0x6B18A0, kFramesCounted = 0x6B18A4,
               kBanks = 0x6B18B0, kMinMax = 0x6B1B60, kStopped = 0x6B1CA0, kFrequency = 0x6B1CA8,
               kTimerAStart = 0x6B1CB0, kShowTable = 0x6B1CB9, kShowDetails = 0x6B1CBA, kShowTimers = 0x6B1CBB;
const uint32_t kBankBytes = 344, kSections = 20;
// ProfileBank fields; section k's record (accumulated, start) at +24 + 16 k.
const uint32_t kFrameStart = 0, kFrameLength = 8, kBankWord = 12, kCurrentSection = 16, kSectionRecords = 24;

// Game image: the section table (colour bytes, name), the constants and the
// format texts of the overlay.
const uint32_t kSectionTable = 0x17C30C;
const uint32_t kOne = 0x18AC38, kTimerScale = 0x1705F8, kBarScale = 0x17C524, kClockLeft = 0x17C534;
const uint32_t kTimerBFormat = 0x17C550, kTimerAFormat = 0x17C548, kNumberFormat = 0x17C2F8,
               kClockFormat = 0x17C538, kSectionFormat = 0x17C528;

// GameTime.total_seconds of the frame clock.
const uint32_t kGameSeconds = 0x4B8B9C;

uint32_t bank(uint32_t b) {
    return kBanks + kBankBytes * b;
}

uint32_t section(uint32_t bank_address, uint32_t k) {
    return bank_address + kSectionRecords + 16 * k;
}

// now - start as the game takes it: the low word of the 64-bit difference,
// or, when the counter went back, now's low word plus ~start's low word.
uint32_t ticks_since(uint64_t now, uint64_t start) {
    if (now >= start) return static_cast<uint32_t>(now - start);
    return static_cast<uint32_t>(now) + ~static_cast<uint32_t>(start);
}

// The C runtime's float-to-integer: truncation whatever the control word.
int32_t truncated(double x, uint32_t return_address) {
    vavodo_fpush(x);
    vavodo_call(sub_000FF7BC, return_address);
    return static_cast<int32_t>(g_eax);
}

double unsigned_to_double(uint64_t v) {
    return static_cast<double>(v);
}

// Queues one overlay line; the caller removes the words.
void queue(std::initializer_list<uint32_t> words, uint32_t return_address) {
    vavodo_call_args(sub_000E4600, return_address, words);
    g_esp += 4 * static_cast<uint32_t>(words.size());
}

void rectangle(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour, uint32_t return_address) {
    vavodo_call_cdecl(sub_000E5ED0, return_address,
                      {static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(w),
                       static_cast<uint32_t>(h), colour});
}

}  // namespace

// Frame log step, once per play frame, by the state word: 0 starts (state
// 1), 1 records a frame, 2 stops (state 3), 3 and above do nothing.
void sub_000E57C0() {
    const uint32_t state = rd32(kLogState);
    if (state == 0) {
        vavodo_call_args(sub_000F8F3F, 0x000E57C1, {kPreviousCounter});
        wr32(kLogState, 1);
    } else if (state == 1) {
        const uint32_t mark = g_esp;
        const uint32_t counter = vavodo_locals(8, 8);
        vavodo_call_args(sub_000F8F3F, 0x000E57C2, {counter});
        const uint64_t now = rd64(counter);
        vavodo_locals_release(mark);
        // The frame number's remainder taken unsigned: a number past 2^31 - 1
        // must not index before the log.
        const uint32_t n = rd32(kNextFrame);
        const uint32_t record = kFrameLog + kLogRecordBytes * (n % kLogRecords);
        wr32(record, n);
        wr64(record + 8, now - rd64(kPreviousCounter));
        wr64(kPreviousCounter, now);
        wr32(kNextFrame, n + 1);
        if (static_cast<int32_t>(n) >= static_cast<int32_t>(kLogRecords - 1)) wr8(kLogFull, 1);
    } else if (state == 2) {
        wr32(kLogState, 3);
    }
    vavodo_ret();
}

// Profile reset: both banks start now with empty sections, the minima and
// maxima start again, the profile runs.
void sub_000E5FD0() {
    const uint64_t t = vavodo_rdtsc();
    wr8(kStopped, 0);
    for (uint32_t b = 0; b < 2; b++) {
        wr64(bank(b) + kFrameStart, t);
        for (uint32_t k = 0; k < kSections; k++) {
            wr64(section(bank(b), k), 0);
            wr64(section(bank(b), k) + 8, t);
        }
    }
    for (uint32_t k = 0; k < kSections; k++) {
        wr64(kMinMax + 16 * k, ~0ull);
        wr64(kMinMax + 16 * k + 8, 0);
    }
    vavodo_ret();
}

// Filler bytes before the reset fall into it.
void sub_000E5FC7() {
    vavodo_jump(sub_000E5FD0);
}

// Stop the profile.
void sub_000E6070() {
    wr8(kStopped, 1);
    vavodo_ret();
}

// Profile frame end: close the filling bank's frame, keep each section's
// extremes, count the frame and its rate, and start the other bank.
void sub_000E6540() {
    if (rd8(kStopped)) {
        vavodo_ret();
        return;
    }
    const uint32_t b = rd32(kFillingBank);
    const uint32_t filled = bank(b);
    const uint64_t now = vavodo_rdtsc();
    const uint32_t length = ticks_since(now, rd64(filled + kFrameStart));
    wr32(filled + kFrameLength, length);
    wr32(filled + kBankWord, 0);
    const uint32_t current = section(filled, rd32(filled + kCurrentSection));
    wr64(current, rd64(current) + ticks_since(now, rd64(current + 8)));
    for (uint32_t k = 0; k < kSections; k++) {
        const uint64_t ticks = rd64(section(filled, k));
        if (ticks < rd64(kMinMax + 16 * k)) wr64(kMinMax + 16 * k, ticks);
        if (ticks > rd64(kMinMax + 16 * k + 8)) wr64(kMinMax + 16 * k + 8, ticks);
    }
    wrf(kFramesCounted, vavodo_f32(static_cast<double>(rdf(kFramesCounted)) + static_cast<double>(rdf(kOne))));
    // A frame of 0 ticks: the runtime's divide answers 0 (and says so once).
    vavodo_call_args(sub_001009A0, 0x000E6541, {rd32(kFrequency), rd32(kFrequency + 4), length, 0});
    const uint64_t rate = static_cast<uint64_t>(g_edx) << 32 | g_eax;
    wrf(kFramesPerSecond, vavodo_f32(unsigned_to_double(rate)));
    const uint32_t other = b ^ 1;
    wr32(kFillingBank, other);
    const uint32_t next = bank(other);
    const uint64_t t2 = vavodo_rdtsc();
    wr64(next + kFrameStart, t2);
    wr32(next + kCurrentSection, 0);
    wr64(section(next, 0) + 8, t2);
    for (uint32_t k = 0; k < kSections; k++) wr64(section(next, k), 0);
    vavodo_ret();
}

// Timers: a start stores the counter, a stop the ticks since the start;
// eax = the counter's low word.
void sub_000E68D0() {
    const uint64_t t = vavodo_rdtsc();
    wr64(kTimerAStart, t);
    g_eax = static_cast<uint32_t>(t);
    vavodo_ret();
}

void sub_000E6910() {
    const uint64_t now = vavodo_rdtsc();
    wr32(kTimerA, ticks_since(now, rd64(kTimerAStart)));
    g_eax = static_cast<uint32_t>(now);
    vavodo_ret();
}

void sub_000E6970() {
    const uint64_t t = vavodo_rdtsc();
    wr64(kTimerBStart, t);
    g_eax = static_cast<uint32_t>(t);
    vavodo_ret();
}

void sub_000E69B0() {
    const uint64_t now = vavodo_rdtsc();
    wr32(kTimerB, ticks_since(now, rd64(kTimerBStart)));
    g_eax = static_cast<uint32_t>(now);
    vavodo_ret();
}

// Nine words (the caller removes them) into the script host's record.
void sub_000E5E40() {
    for (uint32_t i = 0; i < 9; i++) wr32(kScriptWords + 4 * i, vavodo_arg(i));
    vavodo_ret();
}

// Clears the nine words; eax = 0.
void sub_000E5EA0() {
    vavodo_fill(kScriptWords, 0, 36);
    g_eax = 0;
    vavodo_ret();
}

// Filled rectangle (x, y, width, height, colour; the caller removes them):
// a strip of four 20-byte vertices, the colour's first and third bytes
// swapped into ARGB order.
void sub_000E5ED0() {
    const int32_t x = static_cast<int32_t>(vavodo_arg(0)), y = static_cast<int32_t>(vavodo_arg(1));
    const int32_t w = static_cast<int32_t>(vavodo_arg(2)), h = static_cast<int32_t>(vavodo_arg(3));
    const uint32_t c = vavodo_arg(4);
    const uint32_t argb = (c & 0xFF00FF00u) | (c & 0xFF) << 16 | (c >> 16 & 0xFF);
    vavodo_call_cdecl(sub_000E2000, 0x000E5ED1, {36});
    const float xs[] = {static_cast<float>(x), static_cast<float>(x), static_cast<float>(x + w),
                        static_cast<float>(x + w)};
    const float ys[] = {static_cast<float>(y), static_cast<float>(y + h), static_cast<float>(y),
                        static_cast<float>(y + h)};
    const uint32_t mark = g_esp;
    const uint32_t vertices = vavodo_locals(80, 4);
    for (uint32_t v = 0; v < 4; v++) {
        wrf(vertices + 20 * v, xs[v]);
        wrf(vertices + 20 * v + 4, ys[v]);
        wrf(vertices + 20 * v + 8, 1.0f);
        wrf(vertices + 20 * v + 12, 1.0f);
        wr32(vertices + 20 * v + 16, argb);
    }
    vavodo_call_args(sub_001181A0, 0x000E5ED2, {6, 4, vertices, 20});
    vavodo_locals_release(mark);
    vavodo_ret();
}

// Profile overlay: the timer bars when their toggle is on; the shown bank's
// rate, the game clock and the section bar (with per-section rows when the
// details toggle is on) while the profile runs and its toggle is on.
//
// Layout below the rate line (y = line height + 90): the frame bar, 8 pixels
// high, one line height further down; the section rows from one line
// height below the bar on, one line height apart.
void sub_000E6150() {
    vavodo_call(sub_000E4220, 0x000E6151);
    const int32_t height = static_cast<int32_t>(g_eax);
    if (rd8(kShowTimers)) {
        for (int32_t x : {40, 140, 240}) rectangle(x, 20, 2, 50, 0x80808080u, 0x000E6152);
        const uint32_t b = rd32(kTimerB), a = rd32(kTimerA);
        queue({40, 20, kTimerBFormat, b}, 0x000E6153);
        queue({40, static_cast<uint32_t>(height + 30), kTimerAFormat, a}, 0x000E6154);
        const uint32_t ticks = rd32(kTicksPerSixtieth);
        const double scale = rdf(kTimerScale);
        // A zero divisor gives an infinite quotient, which the conversion
        // turns into the integer indefinite: a bar of no length.
        const int32_t b_length = ticks ? truncated(scale * unsigned_to_double(b) / unsigned_to_double(ticks), 0x000E6155) : 0;
        rectangle(40, 35, b_length, 4, 0xFFC86464u, 0x000E6156);
        const int32_t a_length = ticks ? truncated(scale * unsigned_to_double(a) / unsigned_to_double(ticks), 0x000E6157) : 0;
        rectangle(40, height + 45, a_length, 4, 0xFFC86464u, 0x000E6158);
    }
    if (rd8(kStopped) || !rd8(kShowTable)) {
        vavodo_ret();
        return;
    }
    const uint32_t shown = bank(rd32(kFillingBank) ^ 1);
    vavodo_call(sub_000E1DE0, 0x000E6159);
    render_state(0x40354, 0x207, 0x124474, 0x000E615A);  // depth function always
    render_state(0x40304, 1, 0x12447C, 0x000E615B);      // blending on
    render_state(0x40344, 0x302, 0x124488, 0x000E615C);  // source alpha
    render_state(0x40348, 0x303, 0x12448C, 0x000E615D);  // one minus source alpha
    const int32_t rate_y = height + 90;
    const int32_t rate = truncated(rdf(kFramesPerSecond), 0x000E615E);
    queue({40, static_cast<uint32_t>(rate_y), kNumberFormat, static_cast<uint32_t>(rate)}, 0x000E615F);
    const int32_t seconds = truncated(rdf(kGameSeconds), 0x000E6160);
    vavodo_call_cdecl(sub_000E4200, 0x000E6161, {'<'});
    const int32_t bracket = static_cast<int32_t>(g_eax);
    const int32_t clock_x =
        truncated(static_cast<double>(rdf(kClockLeft)) + static_cast<double>(2 * bracket), 0x000E6162);
    queue({static_cast<uint32_t>(clock_x), static_cast<uint32_t>(rate_y), kClockFormat,
           static_cast<uint32_t>(seconds / 3600 % 60), static_cast<uint32_t>(seconds / 60 % 60),
           static_cast<uint32_t>(seconds % 60)},
          0x000E6163);
    const bool details = rd8(kShowDetails) != 0;
    const uint32_t frame = rd32(shown + kFrameLength);
    const double bar_scale = rdf(kBarScale);
    const int32_t bar_y = rate_y + height;
    int32_t row_y = bar_y + 8 + height;
    int32_t x = 40;
    for (uint32_t k = 0; k < kSections; k++) {
        const uint32_t entry = kSectionTable + 12 * k;
        const uint32_t colour = rd8(entry) | rd8(entry + 1) << 8 | rd8(entry + 2) << 16 | 0xC0u << 24;
        const uint64_t ticks = rd64(section(shown, k)), start = rd64(section(shown, k) + 8);
        if (details && (ticks || start)) {
            queue({60, static_cast<uint32_t>(row_y), kNumberFormat, static_cast<uint32_t>(ticks)}, 0x000E6164);
            queue({130, static_cast<uint32_t>(row_y), kSectionFormat, rd32(entry + 4),
                   static_cast<uint32_t>(rd64(kMinMax + 16 * k)), static_cast<uint32_t>(rd64(kMinMax + 16 * k + 8))},
                  0x000E6165);
            row_y += height;
        }
        const int32_t length =
            frame ? truncated(unsigned_to_double(ticks) * bar_scale / unsigned_to_double(frame), 0x000E6166) : 0;
        rectangle(x, bar_y, length, 8, colour, 0x000E6167);
        x += length;
    }
    vavodo_ret();
}
