// The game's main function and the frame cycle around every screen's
// drawing: the frame wait (previous frame done, one or two vertical blanks),
// the frame end (present, run the recorded buffer between two callbacks,
// begin recording the next), the buffer swap, the full-target clear, the end
// of frame recording (gamma ramp and level-of-detail bias when they changed),
// the synchronising reset, the two callbacks the graphics library runs on the
// kernel's timer thread, the frame-rate switches and the publishing of the
// frame settings as debug values.
//
// The callbacks run on the timer thread while the game thread polls the words
// they write; those words are read and written with atomic accesses here.
#include "guest/render/frame_globals.h"
#include "runtime/vavodo.h"

using namespace render;

namespace {

// Markers of the profiled game functions, answered by host routines.
constexpr uint32_t kMarkerEnter = 0x000E6080;
constexpr uint32_t kMarker = 0x000E60B0;
constexpr uint32_t kMarkerLeave = 0x000E6AC0;

// The frame wait's exception handler table.
constexpr uint32_t kFrameWaitHandlers = 0x001085E8;

// Floats of the image the gamma ramp reads.
constexpr uint32_t kOne = 0x0018AC38, kHalf = 0x0018AC34, kLow = 0x0018AC58;
constexpr uint32_t kStep = 0x00170A60, kScale = 0x00170458;

// The library's dirty word and its stage-0 level-of-detail bias word.
constexpr uint32_t kStageDirty = 0x0012418C;
constexpr uint32_t kStage0LodBias = 0x001241A8;

// The loading screen's event, signalled by the vertical blank when asked.
constexpr uint32_t kLoadingEvent = 0x006B1DF0;

constexpr uint32_t kClearAll = 0xF3;  // colour, depth and stencil
constexpr uint32_t kOpaque = 0xFF000000;
constexpr uint32_t kGammaTableBytes = 256;

uint8_t load8(uint32_t a) { return __atomic_load_n(gptr<uint8_t>(a), __ATOMIC_ACQUIRE); }
uint32_t load32(uint32_t a) { return __atomic_load_n(gptr<uint32_t>(a), __ATOMIC_ACQUIRE); }
void store8(uint32_t a, uint8_t v) { __atomic_store_n(gptr<uint8_t>(a), v, __ATOMIC_RELEASE); }
void store32(uint32_t a, uint32_t v) { __atomic_store_n(gptr<uint32_t>(a), v, __ATOMIC_RELEASE); }

// The push buffer frames are recorded into at `index` (the game stores
// only 0 and 1).
uint32_t frame_push_buffer(uint32_t index) { return rd32(frame_push_buffers + 4 * (index & 1)); }

void toggle_buffer_index() { wr32(BufferIndex, 1 - rd32(BufferIndex)); }

// A marker number through the indirect path; the caller removes it.
void marker(uint32_t number, uint32_t return_address) {
    vavodo_push32(number);
    vavodo_icall(kMarker, return_address);
    g_esp += 4;
}

// x clamped to [K_low, K_one]; a NaN passes.
double clamp_unit(double x) {
    const double low = rdf(kLow);
    if (x < low) return low;
    const double one = rdf(kOne);
    if (x > one) return one;
    return x;
}

// A float's words differ when the values compare unequal (a NaN always does).
bool differs(uint32_t a, uint32_t b) { return !(rdf(a) == rdf(b)); }

}  // namespace

// The game's main function: initialisation, the application's init, then
// its frame for ever.
void sub_000DFE40() {
    vavodo_call(sub_000F1110, 0x000DFE41);
    g_ecx = GameApp;
    vavodo_call(sub_000D1730, 0x000DFE42);
    for (;;) {
        g_ecx = GameApp;
        vavodo_call(sub_000D1850, 0x000DFE43);
    }
}

// Push-buffer callback (context): the processor starts (0) or finishes (1)
// the previous frame's buffer; any other context only leaves its mark.
// eax = context - 1 for those. Pops 0.
void sub_000DFFA0() {
    const uint32_t context = vavodo_arg(0);
    store32(pb_callback_context, context);
    if (context == 0) {
        vavodo_call(sub_000E68D0, 0x000DFFA1);
        store8(gpu_frame_busy, 1);
    } else if (context == 1) {
        vavodo_call(sub_000E6910, 0x000DFFA2);
        store8(gpu_frame_busy, 0);
    } else {
        g_eax = context - 1;
    }
    vavodo_ret();
}

// Vertical-blank callback: signals the loading screen's event when asked
// and counts the blank.
void sub_000DFF80() {
    if (load8(vblank_signal_on) != 0) vavodo_call_args(sub_000F8D39, 0x000DFF81, {rd32(kLoadingEvent)});
    atomic_add32(vblank_count, 1);
    vavodo_ret();
}

// al = half_rate_on.
void sub_000DFFD0() {
    vavodo_set_al(load8(half_rate_on));
    vavodo_ret();
}

// (value u8): half_rate_on = value; al = value. Pops 0.
void sub_000DFFE0() {
    const uint8_t value = static_cast<uint8_t>(vavodo_arg(0));
    store8(half_rate_on, value);
    vavodo_set_al(value);
    vavodo_ret();
}

// (exponent, contrast, brightness: f32): the three gamma tables. Pops 0.
void sub_000DFFF0() {
    const double exponent = vavodo_argf(0), contrast = vavodo_argf(1), brightness = vavodo_argf(2);
    const double offset = rdf(kHalf) * (rdf(kOne) - contrast);
    for (uint32_t i = 0; i < kGammaTableBytes; i++) {
        vavodo_fpush(static_cast<double>(static_cast<int32_t>(i)) * rdf(kStep));
        vavodo_fpush(exponent);
        vavodo_call(sub_001002D4, 0x000DFFF1);
        const double p = vavodo_fpop();
        double v = clamp_unit(offset + contrast * p);
        v = clamp_unit(brightness + v);
        const uint32_t saved = g_fp_control_word;
        g_fp_control_word = saved | 0x0C00;  // truncation toward zero
        const int32_t b = vavodo_fist32(rdf(kScale) * v);
        g_fp_control_word = saved;
        const uint8_t entry = static_cast<uint8_t>(b);
        wr8(gamma_ramp_red + i, entry);
        wr8(gamma_ramp_green + i, entry);
        wr8(gamma_ramp_blue + i, entry);
    }
    vavodo_ret();
}

// Frame wait, under its guarded frame: the previous frame finished by the
// processor and one (two at half rate) vertical blanks since the last wait,
// unless the waits are switched off.
void sub_000E00E0_gen() {
    const uint32_t record = vavodo_seh_link(kFrameWaitHandlers, 0xFFFFFFFF);
    vavodo_icall(kMarkerEnter, 0x000E00E1);
    marker(18, 0x000E00E2);
    vavodo_seh_state(record, 0);
    vavodo_call(sub_000E69B0, 0x000E00E3);
    if (rd32(frame_wait_off) == 0) {
        while (load8(gpu_frame_busy) != 0) vavodo_call_args(sub_000F8F31, 0x000E012B, {0});
        marker(19, 0x000E00E4);
        if (load8(half_rate_on) != 0) {
            if (!(load32(vblank_count) > 1)) {
                do vavodo_call_args(sub_000F8F31, 0x000E015C, {0});
                while (load32(vblank_count) < 2);
            }
        } else if (load32(vblank_count) == 0) {
            do vavodo_call_args(sub_000F8F31, 0x000E0177, {0});
            while (load32(vblank_count) < 1);
        }
        store32(vblank_count, 0);
    }
    vavodo_call(sub_000E6970, 0x000E00E5);
    wr8(frame_waited, 1);
    vavodo_seh_state(record, 0xFFFFFFFF);
    vavodo_icall(kMarkerLeave, 0x000E00E6);
    vavodo_seh_unlink(record);
    g_esp = record + 12;
    vavodo_ret();
}

// Buffer swap: present; eax = the new BufferIndex, ecx = the old.
void sub_000E01C0() {
    vavodo_call_args(sub_0011A280, 0x000E01C1, {0});
    const uint32_t old = rd32(BufferIndex);
    wr32(BufferIndex, 1 - old);
    g_eax = 1 - old;
    g_ecx = old;
    vavodo_ret();
}

// Frame end: present, run the recorded buffer between the start and finish
// callbacks (unless the reset asked to skip it), kick, and begin recording
// into the other buffer. eax = what the closing marker answers.
void sub_000E01E0() {
    vavodo_icall(kMarkerEnter, 0x000E01E1);
    marker(19, 0x000E01E2);
    vavodo_call_args(sub_0011A280, 0x000E01E3, {0});
    toggle_buffer_index();
    vavodo_call_args(sub_0011ACD0, 0x000E01E4, {1, kPushBufferCallback, 0});
    if (rd8(pb_run_skip) == 0) vavodo_call_args(sub_0011AD50, 0x000E01E5, {frame_push_buffer(rd32(pb_index)), 0});
    vavodo_call_args(sub_0011ACD0, 0x000E01E6, {1, kPushBufferCallback, 1});
    vavodo_call(sub_00117380, 0x000E01E7);
    const uint32_t next = 1 - rd32(pb_index);
    wr32(pb_index, next);
    vavodo_call_args(sub_0011AFC0, 0x000E01E8, {frame_push_buffer(next)});
    wr8(pb_run_skip, 0);
    vavodo_icall(kMarkerLeave, 0x000E01E9);
    vavodo_ret();
}

// End of frame recording: the gamma ramp and the stage-0 level-of-detail
// bias when asked for, stage 0 unbound, the recording ended and its size
// noted. eax = the size word of the buffer just ended.
void sub_000E0280() {
    if (differs(gamma_brightness, gamma_applied) || differs(gamma_contrast, gamma_applied + 4) ||
        differs(gamma_exponent, gamma_applied + 8)) {
        vavodo_call_cdecl(sub_000DFFF0, 0x000E0281,
                          {rd32(gamma_exponent), rd32(gamma_contrast), rd32(gamma_brightness)});
        vavodo_call_args(sub_001171A0, 0x000E0282, {0, gamma_ramp});
        wr32(gamma_applied, rd32(gamma_brightness));
        wr32(gamma_applied + 4, rd32(gamma_contrast));
        wr32(gamma_applied + 8, rd32(gamma_exponent));
    }
    if (differs(lod_bias_applied, lod_bias_request)) {
        wr32(kStageDirty, rd32(kStageDirty) | 1);
        const uint32_t bias = rd32(lod_bias_request);
        wr32(kStage0LodBias, bias);
        wr32(lod_bias_applied, bias);
    }
    vavodo_call_args(sub_00117AD0, 0x000E0283, {0, 0});
    vavodo_call(sub_0011B030, 0x000E0284);
    const uint32_t size = rd32(frame_push_buffer(rd32(pb_index)) + 12);
    wr8(frame_waited, 0);
    if (size >= rd32(pb_size_max)) wr32(pb_size_max, size);
    wr32(frame_count, rd32(frame_count) + 1);
    g_eax = size;
    vavodo_ret();
}

// (red, green, blue: u8): the whole target cleared to the opaque colour,
// depth 0 and stencil 0. Pops 0.
void sub_000E0370() {
    const uint32_t red = vavodo_arg(0) & 0xFF, green = vavodo_arg(1) & 0xFF, blue = vavodo_arg(2) & 0xFF;
    vavodo_call_args(sub_00118A90, 0x000E0371,
                     {0, 0, kClearAll, kOpaque | red << 16 | green << 8 | blue, vavodo_bits(0.0f), 0});
    vavodo_ret();
}

// The frame settings as debug values.
void sub_000E03B0() {
    vavodo_call_cdecl(sub_000E4D70, 0x000E03B1, {0x0017BF18, frame_wait_off, 0, 1, 1, 0x0017BF30, 7});
    vavodo_call_cdecl(sub_000E4E00, 0x000E03B2, {0x0017BF00, half_rate_on});
    const struct {
        uint32_t name, address;
        float low, high, step;
    } floats[] = {
        {0x0017BEE8, gamma_exponent, -1.0f, 10.0f, 0.033f},
        {0x0017BECC, gamma_contrast, -1.0f, 2.0f, 0.033f},
        {0x0017BEB0, gamma_brightness, -1.0f, 2.0f, 0.033f},
        {0x0017BE90, lod_bias_request, -3.0f, 3.0f, 0.1f},
    };
    uint32_t return_address = 0x000E03B3;
    for (const auto& f : floats)
        vavodo_call_cdecl(sub_000E4DC0, return_address++,
                          {f.name, f.address, vavodo_bits(f.low), vavodo_bits(f.high), vavodo_bits(f.step)});
    vavodo_ret();
}

// (value u8): vblank_signal_on = value; al = value. Pops 0.
void sub_000E0460() {
    const uint8_t value = static_cast<uint8_t>(vavodo_arg(0));
    store8(vblank_signal_on, value);
    vavodo_set_al(value);
    vavodo_ret();
}

// The gamma defaults: brightness -0.033, contrast 1.055, exponent 1.0.
void sub_000E0470() {
    wr32(gamma_brightness, 0xBD072B02);
    wr32(gamma_contrast, 0x3F870A3D);
    wr32(gamma_exponent, 0x3F800000);
    vavodo_ret();
}

// Synchronising reset: waits until the processor has run everything issued,
// clears both colour surfaces black (BufferIndex ends where it was), unbinds
// the texture stages, stream 0 and the index buffer, and has the next frame
// end skip the buffer recorded before.
void sub_000E08D0() {
    vavodo_call_args(sub_0011ACD0, 0x000E08D1, {1, kPushBufferCallback, 2});
    vavodo_call(sub_00117380, 0x000E08D2);
    while (load32(pb_callback_context) != 2) vavodo_call_args(sub_000F8F31, 0x000E08F7, {0});
    for (int k = 0; k < 2; k++) {
        vavodo_call_args(sub_00118A90, 0x000E08D3, {0, 0, kClearAll, kOpaque, vavodo_bits(0.0f), 0});
        vavodo_call_args(sub_0011A280, 0x000E08D4, {0});
        toggle_buffer_index();
    }
    for (uint32_t stage = 0; stage < 4; stage++) vavodo_call_args(sub_00117AD0, 0x000E08D5, {stage, 0});
    vavodo_call_args(sub_00116C70, 0x000E08D6, {0, 0, 0});
    vavodo_call_args(sub_00117C80, 0x000E08D7, {0, 0});
    wr8(pb_run_skip, 1);
    vavodo_ret();
}
