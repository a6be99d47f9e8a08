// Decoded pictures from a movie file, for the host movie player's decoder: a
// source reader that opens a file by its UTF-8 path, tells the frame size,
// rate, duration and the picture layout it settled on, and hands out one
// decoded sample at a time as one contiguous buffer.
//
// Windows reads through Media Foundation (loaded at run time from the system
// folder); Linux through FFmpeg's libraries, reading the file through the
// host-file layer (host_files.h), so a kernel host path ("\\" separators, any
// letter case) resolves as the kernel resolves it, and handing every picture
// out as NV12. Tests put a scripted source in the decoder's place.
//
// One thread uses a source: the movie thread, which starts it, opens one
// file at a time, reads, closes and stops it.
#pragma once
#include <cstdint>

// Picture layouts of a sample.
enum plat_video_format : uint32_t {
    PLAT_VIDEO_RGB32 = 0,  // 4 bytes a pixel, B G R X
    PLAT_VIDEO_NV12 = 1,   // luma plane, then rows of interleaved U, V at half resolution
    PLAT_VIDEO_YUY2 = 2,   // Y0 U Y1 V per pixel pair
    PLAT_VIDEO_OTHER = 3,  // a layout the reader could not name
};

// Result codes are HRESULTs on every host.
inline constexpr uint32_t PLAT_VIDEO_E_NOTIMPL = 0x80004001u;
inline constexpr uint32_t PLAT_VIDEO_E_FAIL = 0x80004005u;
inline constexpr uint32_t PLAT_VIDEO_E_OUTOFMEMORY = 0x8007000Eu;
// MF_E_INVALIDREQUEST / MF_E_INVALIDMEDIATYPE stand-ins for "no such stream"
// and "no layout agreed".
inline constexpr uint32_t PLAT_VIDEO_E_NO_STREAM = 0xC00D36B2u;
inline constexpr uint32_t PLAT_VIDEO_E_UNSUPPORTED = 0xC00D36B4u;

// Where starting the host's media layer stopped.
enum plat_video_start_stage : int {
    PLAT_VIDEO_STARTED = 0,
    PLAT_VIDEO_STAGE_COM = 1,    // the thread's COM start (both models) failed; logged by the source
    PLAT_VIDEO_STAGE_MEDIA = 2,  // the media layer's own start (or its binding) failed
};
struct plat_video_start_result {
    int stage;
    uint32_t code;  // the failing call's result
};

// Where opening a file stopped.
enum plat_video_open_stage : int {
    PLAT_VIDEO_OPENED = 0,
    PLAT_VIDEO_STAGE_READER = 1,  // no reader for the file (unreadable, not a movie)
    PLAT_VIDEO_STAGE_STREAM = 2,  // no video stream in it
    PLAT_VIDEO_STAGE_OTHER = 3,   // anything else (no attribute store, no layout read back): not logged
};
struct plat_video_open_result {
    int stage;
    uint32_t code;
};

// What an opened file says of its first video stream.
struct plat_video_info {
    uint32_t width, height;      // 0 when the stream does not say
    uint32_t rate_num, rate_den;  // frames per second as a fraction; 0 when absent
    bool has_duration;
    uint64_t duration_100ns;  // the container's length, in 100-ns units
    uint32_t format;          // plat_video_format the reader settled on
    bool has_default_stride;
    int32_t default_stride;  // negative: RGB32 rows arrive bottom row first
};

enum plat_video_read_result : int {
    PLAT_VIDEO_SAMPLE = 0,     // a sample came
    PLAT_VIDEO_NO_SAMPLE = 1,  // the read succeeded without a sample (a gap in the stream)
    PLAT_VIDEO_END = 2,        // end of stream
    PLAT_VIDEO_ERROR = 3,      // the read failed; `code` says why
};

struct plat_video_sample {
    // The contiguous picture bytes, valid until release_sample, the next read
    // or close. Null with a zero length when the buffer could not be had.
    const uint8_t* data;
    uint64_t length;
    // Asked for on a read with want_pitch: whether the sample carries a
    // two-dimensional buffer, and whether its pitch is negative (bottom row
    // first).
    bool has_pitch;
    bool pitch_negative;
    uint32_t code;  // PLAT_VIDEO_ERROR's result
};

class plat_video_source {
public:
    virtual ~plat_video_source() = default;
    // Starts the host's media layer on the calling thread.
    virtual plat_video_start_result start() = 0;
    // Stops what start started.
    virtual void stop() = 0;
    // Opens `utf8_path` (closing whatever was open) and fills `info`.
    virtual plat_video_open_result open(const char* utf8_path, plat_video_info* info) = 0;
    // Reads the first video stream's next sample.
    virtual int read(plat_video_sample* sample, bool want_pitch) = 0;
    // Gives the last sample's buffer back.
    virtual void release_sample() = 0;
    virtual void close() = 0;
};

// The host's source (one per process; never null).
plat_video_source* plat_video_source_host();

// Tests: where the Windows source looks up Media Foundation's entry points
// ("mfplat.dll" or "mfreadwrite.dll" and the name) instead of the system
// libraries; null restores them. Either call forgets the binding, so the
// next start binds (and logs a missing library) again. Other hosts ignore it.
void plat_video_set_symbols_for_tests(void* (*lookup)(const char* library, const char* name));
