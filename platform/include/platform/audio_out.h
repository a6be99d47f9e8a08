// Host sound output: 16-bit stereo PCM at 48 kHz.
//
// Two device kinds, as the host offers them:
// - a queue device (XAudio2 on Windows; a real-time-paced queue on Linux):
//   buffers are submitted and consumed at the device's pace, and the number
//   still queued can be read;
// - a four-buffer device (waveOut on Windows; a real-time-paced stand-in on
//   Linux) whose buffers are written and handed back with a done flag.
#pragma once
#include <cstdint>

inline constexpr uint32_t PLAT_AUDIO_RATE = 48000;
inline constexpr uint32_t PLAT_AUDIO_E_NOTIMPL = 0x80004001u;
inline constexpr uint32_t PLAT_AUDIO_E_FAIL = 0x80004005u;

// Where opening a queue device stopped.
enum plat_audio_stage {
    PLAT_AUDIO_OPENED = 0,
    PLAT_AUDIO_STAGE_COM,     // COM start-up
    PLAT_AUDIO_STAGE_CREATE,  // engine
    PLAT_AUDIO_STAGE_MASTER,  // mastering voice
    PLAT_AUDIO_STAGE_SOURCE,  // source voice
    PLAT_AUDIO_STAGE_START,   // starting the source voice
};

struct plat_audio_open_result {
    int stage;      // PLAT_AUDIO_OPENED on success
    uint32_t code;  // the failing call's result code
};

class plat_audio_device {
public:
    virtual ~plat_audio_device() = default;
    // The library that provides the device, resolved once per process; null
    // when there is none (open then fails at the engine stage, E_NOTIMPL).
    virtual const char* library() = 0;
    // Opens the device (2 channels, 48 kHz, 16 bits) and starts it.
    // `critical` may be called on any thread when the device fails.
    virtual plat_audio_open_result open(void (*critical)(uint32_t error)) = 0;
    // Buffers submitted and not yet consumed; -1 when not open.
    virtual int queued() = 0;
    // Queues `count` frames. The memory must stay untouched until consumed.
    // 0 on success, else the result code.
    virtual uint32_t submit(const int16_t* frames, uint32_t count) = 0;
    // Stops, flushes and releases whatever is open (also after a failed open).
    virtual void close() = 0;
};

inline constexpr int PLAT_WAVE_HEADERS = 4;
inline constexpr uint32_t PLAT_WAVE_FRAMES = 2048;

class plat_wave_device {
public:
    virtual ~plat_wave_device() = default;
    // Opens the default device; 0, else the device error.
    virtual uint32_t open() = 0;
    // Header `h` was written and the device has not handed it back yet.
    virtual bool busy(int h) = 0;
    // Writes PLAT_WAVE_FRAMES frames through header `h` (copied into the
    // header's own buffer). 0, else the device error.
    virtual uint32_t write(int h, const int16_t* frames) = 0;
};

// The host's devices (one each per process; never null). On Linux the queue
// device is a real-time-paced null output and the four-buffer device its
// waveOut-like counterpart.
plat_audio_device* plat_audio_queue_device();
plat_wave_device* plat_audio_wave_device();

// Raises the calling thread one step above normal priority (where the host
// has such steps).
void plat_audio_thread_priority();
