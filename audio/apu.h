// The emulated audio processor: its state record, the register window, the
// front-end methods over voice descriptors in guest memory, the envelope
// generator and the voices' sample fetch.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "runtime/runtime_threads.h"

struct plat_fault;

inline constexpr uint32_t APU_BASE = 0xFE800000u;
inline constexpr uint32_t APU_REG_SLOTS = 0x20000u;  // one slot per byte offset
inline constexpr uint32_t APU_VP_BASE = 0x20000u;
inline constexpr uint32_t APU_VP_END = 0x30000u;
inline constexpr uint32_t APU_VOICE_BYTES = 128;
inline constexpr uint16_t APU_NO_VOICE = 0xFFFF;

// Registers with behaviour.
enum : uint32_t {
    APU_ISTS = 0x1000,       // interrupt status
    APU_IEN = 0x1004,        // interrupt enable
    APU_FECTL = 0x1100,      // front-end control
    APU_FECV = 0x1110,       // current voice
    APU_FEAV = 0x1118,       // antecedent voice
    APU_FENADDR = 0x115C,    // notifier base
    APU_FEDECMETH = 0x1300,
    APU_FEDECPARAM = 0x1304,
    APU_FEMEMADDR = 0x1324,
    APU_FEMEMDATA = 0x1334,
    APU_FETFORCE1 = 0x1504,
    APU_SECTL = 0x2000,      // setup-engine control
    APU_XGSCNT = 0x200C,     // time counter
    APU_VPVADDR = 0x202C,    // voice array
    APU_VPSGEADDR = 0x2030,  // scatter-gather table
    APU_VPSSLADDR = 0x2034,  // stream segment table
    APU_TVL2D = 0x2054,
    APU_TVL3D = 0x2060,
    APU_TVLMP = 0x206C,
};

// Top, current and next registers of the 2D, 3D and multipass lists.
extern const uint32_t voice_list_regs[3][3];

// Descriptor words.
enum : uint32_t {
    VD_FMT = 0x04,
    VD_ENV0 = 0x08,
    VD_ENVA = 0x0C,
    VD_PENV0 = 0x10,
    VD_PENVA = 0x14,
    VD_PREL = 0x18,
    VD_HRTF = 0x1C,
    VD_BASE = 0x20,
    VD_LOOP = 0x24,
    VD_COUNTERS = 0x34,
    VD_STATE = 0x54,
    VD_CUR = 0x58,
    VD_END = 0x5C,
    VD_AREL = 0x6C,
    VD_NEXT = 0x7C,
};

enum : uint32_t {
    VS_PAUSED = 1u << 18,
    VS_NEW = 1u << 20,
    VS_ACTIVE = 1u << 21,
};

struct apu_voice_filter {
    float state[2][4];
};

// Stream segment lists of one voice.
struct apu_voice_ssl {
    uint32_t base[2];
    uint8_t count[2];
    int32_t in_use;  // 0 or 1
    int32_t index;   // segment within the list in use
};

struct apu_frame {
    float left, right;
};

// Decoded frames of one voice waiting for the resampler, and the
// resampler's position between them (kept from frame to frame).
struct apu_fifo {
    apu_frame frames[256];
    int32_t count;
    int32_t read;
    int32_t primed;
    double fraction;
    apu_frame current, next;
    // A stream list whose last segment is in `frames` (the list + 1; 0 for
    // none): its notifier says "played" only once those frames have left
    // the queue, so a drained stream is not stopped with them unheard.
    int32_t played_list;
};

// What a voice mixed last: slot gains and bins, and the frame it was mixed in,
// so a gain change glides only across consecutive frames.
struct apu_ramp {
    float gain[8];
    uint8_t bin[8];
    uint32_t frame;
    uint8_t mixed;  // 0 until the first frame: that one never glides
};

struct MCPXAPUState {
    uint8_t exiting = 0;
    std::atomic<uint8_t> irq_update_pending{0};
    runtime_thread frame_thread;
    std::recursive_mutex lock;
    std::condition_variable_any work;
    std::condition_variable_any idle_cond;
    uint8_t paused = 1;
    uint8_t idle = 0;
    uint8_t* mem_base = nullptr;  // host address of guest 0
    apu_voice_filter filters[256] = {};
    uint32_t stream_list = 0;
    apu_voice_ssl ssl[256] = {};
    uint8_t hrtf_headroom = 0;
    uint8_t hrtf_bins[4] = {};
    uint8_t submix_headroom[32] = {};
    uint32_t voice_lock_bits[8] = {};
    uint32_t in_sg = 0, out_sg = 0;
    std::atomic<uint32_t> regs[APU_REG_SLOTS] = {};
    uint32_t frame_counter = 0;
    int32_t frames_this_second = 0;
    int64_t window_start_ms = 0;
    int64_t next_deadline_us = 0;
    int16_t period[256][2] = {};
    // Wake-ups of the work condition so far (the frame thread's bookkeeping).
    std::atomic<uint32_t> work_signals{0};
    // Decoded frames waiting for each voice's resampler.
    apu_fifo fifo[256] = {};
    apu_ramp ramp[256] = {};
};

// The record the register paths use, which start-up sets (apu_state_publish).
extern void* g_apu_state;
// The host mixer's reference to the record.
extern MCPXAPUState* g_state;
MCPXAPUState* apu_current_state();
// Non-zero while an enabled interrupt is pending; read by the timer thread.
extern std::atomic<uint32_t> g_apu_irq_line;

// A zeroed, paused record over the guest memory at `memory_base`.
MCPXAPUState* apu_state_create(uint8_t* memory_base);
void apu_state_destroy(MCPXAPUState* state);
// Makes `state` the one the register paths and the timer thread's line see.
void apu_state_publish(MCPXAPUState* state);

uint32_t xbox_apu_r32(uint32_t address);
void xbox_apu_w32(uint32_t address, uint32_t value);
uint32_t mcpx_apu_mmio_read(MCPXAPUState* state, uint32_t offset, int size);
void mcpx_apu_mmio_write(MCPXAPUState* state, uint32_t offset, uint32_t value, int size);
uint32_t mcpx_apu_read(MCPXAPUState* state, uint32_t offset);
void mcpx_apu_write(MCPXAPUState* state, uint32_t offset, uint32_t value);
uint32_t mcpx_apu_vp_read(uint32_t offset);
void mcpx_apu_vp_write(MCPXAPUState* state, uint32_t offset, uint32_t value);

// The interrupt line rule: status bit 0 and g_apu_irq_line follow
// enable bit 0 && (status & enable & ~1).
void apu_update_irq(MCPXAPUState* state);
// Sets status bits atomically and asks the frame thread for a line update.
void apu_raise_status(MCPXAPUState* state, uint32_t bits);

// Guest physical memory (26-bit addresses, identity or +0x80000000 pages).
uint8_t* apu_phys_host(MCPXAPUState* state, uint32_t address);
uint32_t ldl_le_phys(MCPXAPUState* state, uint32_t address);
void stl_le_phys(MCPXAPUState* state, uint32_t address, uint32_t value);
uint8_t ldub_phys(MCPXAPUState* state, uint32_t address);
uint16_t lduw_le_phys(MCPXAPUState* state, uint32_t address);
void stb_phys(MCPXAPUState* state, uint32_t address, uint8_t value);
uint32_t voice_get_mask(MCPXAPUState* state, uint32_t voices, uint32_t handle, uint32_t offset, uint32_t mask);
void voice_set_mask(MCPXAPUState* state, uint32_t voices, uint32_t handle, uint32_t offset, uint32_t mask,
                    uint32_t value);
// Forgets the calling thread's cached page (tests that remap memory).
void apu_phys_cache_reset();
// Tests only: forgets the register-read tally and the reads shown.
void apu_read_tally_reset_for_tests();

// Front-end methods (the state lock held).
void fe_method(MCPXAPUState* state, uint32_t method, uint32_t argument);
void voice_lock(MCPXAPUState* state, uint32_t handle, bool on);
void voice_off(MCPXAPUState* state, uint32_t handle);
// Marks notifier record `index` complete.
void apu_complete_notifier(MCPXAPUState* state, uint32_t index);
// Completes the notifier of the stream list whose frames voice `v`'s queue
// has now played (or dropped), if one waits.
void apu_report_played_list(MCPXAPUState* state, uint32_t v);

struct apu_method_entry {
    uint32_t frame, method, argument, voice;
};
extern apu_method_entry g_apu_mring[64];
extern std::atomic<uint32_t> g_apu_mn;
// Return address of the code that last switched each voice off.
extern const void* g_apu_offra[256];

float voice_step_envelope(MCPXAPUState* state, uint32_t voice, uint32_t word0, uint32_t word_a, uint32_t release_word,
                          uint32_t level_word, uint32_t counter_mask, uint32_t state_mask);

// One stereo frame of voice v: 1 with a frame, 0 when none this time, -1 when
// the voice yields nothing (inactive, paused, ended).
int rs_fetch(MCPXAPUState* state, uint32_t v, apu_frame* out);
// Decodes one 36-bytes-per-channel IMA ADPCM block into 65 samples per channel
// (out[channel][i]).
void adpcm_decode_block(const uint8_t* block, int channels, int16_t out[2][65]);
// Persistent stream voices that found no segment.
extern std::atomic<uint32_t> g_apu_short;

// The fault handler's entry for the register window: the published state's
// emulation (false while no audio processor exists).
bool apu_hook_handle_mmio(plat_fault* context, uint64_t host_address, uint32_t guest_address, int is_write);
// Tests: while set, apu_hook_handle_mmio answers through it instead of the emulation.
extern bool (*g_apu_mmio_fake)(plat_fault* context, uint64_t host_address, uint32_t guest_address, int is_write);
// Emulates one faulting host access to the register window.
bool apu_mmio_emulate(MCPXAPUState* state, plat_fault* context, uint64_t host_address, uint32_t guest_address,
                      int is_write);


// --- voice processor frame ----------------------------------------------------

inline constexpr int APU_BINS = 32;
inline constexpr int APU_FRAME_SAMPLES = 32;
inline constexpr int APU_LIST_CAP = 256;

// One frame: walks the 2D, 3D and multipass lists and adds every active voice
// into `bins` (bin-major, 32 x 32, zeroed by the caller).
void mcpx_apu_vp_frame(MCPXAPUState* state, float bins[APU_BINS][APU_FRAME_SAMPLES]);

// Frame counter of each voice's last visit.
extern uint32_t g_apu_vpcall[256];
// Voices walked and active voices walked per list in the last frame.
extern std::atomic<uint32_t> g_apu_list_n[3];
extern std::atomic<uint32_t> g_apu_list_active[3];
// Gains the modifications set (1.0 until they do).
extern float xbox_apu_3d_gain;
extern float xbox_apu_stream_gain;
// Stream voices mixed so far, one per voice per frame.
extern std::atomic<uint32_t> xbox_apu_stream_mixed;

// --- frame thread, pacing and DSP stage -------------------------------------------

// Creates the processor over the RAM view at `memory_base`, opens the host
// output and starts the frame thread (paused). Null when out of memory.
void* mcpx_apu_init_standalone(uintptr_t memory_base);
// Gives the graphics report its audio figures and the input layer its mute.
void apu_connect_neighbours();
// The frame thread's body.
void mcpx_apu_frame_thread(MCPXAPUState* state);
// One pass of the frame thread's loop (idle wait, pacing, one frame); the
// lock is held through `hold`. Returns false once the state is exiting.
bool apu_frame_pass(MCPXAPUState* state, std::unique_lock<std::recursive_mutex>& hold);
// Mixdown of the bins into the output period, and the doorbell acknowledgements.
void mcpx_apu_dsp_frame(MCPXAPUState* state, float bins[APU_BINS][APU_FRAME_SAMPLES]);
// Frames in which the front end was held by an idle-voice report.
extern std::atomic<uint32_t> g_apu_feheld;
// Host microseconds and milliseconds from the runtime's performance counter.
int64_t apu_host_us();
int64_t apu_host_ms();
// Waits on the work condition for up to `ms` (the lock released meanwhile).
// Tests replace it to move a fake clock instead of waiting.
extern void (*g_apu_wait_ms)(MCPXAPUState* state, std::unique_lock<std::recursive_mutex>& hold, uint32_t ms);
// Sleeps `ms` with no lock held (the waveOut buffer wait). Replaceable likewise.
extern void (*g_apu_sleep_ms)(uint32_t ms);
// Tests only: stops and joins the frame thread of `state`, then destroys it.
void apu_shutdown_for_tests(MCPXAPUState* state);
// Tests only: forgets the pacing statics (cushion, starvation count, report time).
void apu_throttle_reset_for_tests();

// --- host output --------------------------------------------------------------------

class plat_audio_device;
class plat_wave_device;

// Chooses the output: XAudio2 (the device), else waveOut, else none.
void mcpx_apu_monitor_init(MCPXAPUState* state);
// Completes the output period after every eighth frame.
void mcpx_apu_monitor_frame(MCPXAPUState* state);
int xa2_init();
void xa2_shutdown();
int xa2_is_active();
int xa2_queued_periods();
int xa2_submit_samples(const int16_t* frames, uint32_t count);
void xa2_rebuild();
// Periods completed so far.
extern std::atomic<uint32_t> g_apu_periods;
// Waveout periods dropped because the device still owned the buffer.
extern std::atomic<uint32_t> g_waveout_dropped;
extern std::atomic<uint32_t> g_xa2_rebuilds;
// The modifications' hook on the processor's period (16-bit stereo frames).
extern void (*xbox_apu_post_mix)(int16_t* frames, int count);
// Set while the window is in the background and muting is configured.
extern std::atomic<int> g_audio_muted;
// Tests only: the devices the output opens instead of the host's (null: the
// host's), and a return to the state before any output was chosen.
void apu_output_use_for_tests(plat_audio_device* device, plat_wave_device* wave);
void apu_output_reset_for_tests();

// --- host mixer ----------------------------------------------------------------------

struct apu_mixer_voice {
    int32_t playing;
    int32_t loop;
    const int16_t* samples;  // interleaved when stereo; null = free; owned by the caller
    uint32_t size;           // bytes
    uint32_t channels;
    uint32_t rate;
    uint64_t position;       // 16.16 frames
    float volume;
};
inline constexpr int APU_MIXER_VOICES = 64;
extern apu_mixer_voice g_mixer_voices[APU_MIXER_VOICES];
extern std::atomic<int32_t> g_mixer_active_count;
void apu_mixer_setup();
int apu_mixer_alloc_voice();
apu_mixer_voice* apu_mixer_get_voice(uint32_t index);
void apu_mixer_stop(uint32_t index);
bool apu_mixer_set_position(uint32_t index, uint32_t byte_offset);
void apu_mixer_play(uint32_t index, int loop);
void mixer_render(int16_t* frames, int count);
// Tests only: frees every voice and the play-line count.
void apu_mixer_reset_for_tests();
