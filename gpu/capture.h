// Capture files: everything needed to execute one game frame again without
// the game (the NV2A state, the software depth and stencil buffers, guest
// memory and the methods executed until the next flip). The replay tool
// (replay.h) reads them back.
//
// Layout (little-endian): "TCP1"; the sizes of the two state records (u32
// each, so a file of another build is refused); the register record, the
// draw state record, the texture registers (256 bytes), the texture-set
// bytes (64), the clear values (8), semaphore offset and DMA object, the
// contiguous bytes in use, depth buffer width and height (u32 each), the
// depth buffer (floats) and stencil buffer (bytes) when both sizes are
// non-zero; the region count (3) and per region {u32 address, u32 length,
// bytes}; then 12-byte method records {subchannel, method, parameter} up to
// a record of twelve 0xFF bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

inline constexpr uint32_t CAP_END_MARKER = 0xFFFFFFFFu;
inline constexpr uint32_t CAP_REGIONS = 3;
inline constexpr uint32_t CAP_ZBUF_MAX = 4096;  // largest depth buffer side a file may carry

// The byte stream a capture is read from or written to.
struct cap_stream {
    // Reads up to n bytes; returns the bytes read (fewer at the end).
    size_t (*read)(void* ctx, void* buffer, size_t n);
    // Writes n bytes; false on failure.
    bool (*write)(void* ctx, const void* buffer, size_t n);
    void* ctx;
    // Bytes left to read when known (UINT64_MAX when not); readers keep it current.
    uint64_t remaining;
};
cap_stream cap_stream_file(FILE* f);
struct cap_memory {
    const uint8_t* data;
    size_t size, at;
};
cap_stream cap_stream_memory(cap_memory* m);
// Reads exactly n bytes; false when the stream ends first.
bool cap_read_all(cap_stream* s, void* buffer, size_t n);

// Writes (write != 0) or reads the state part. Reading validates before it
// changes anything: 1 loaded, 0 a bad or truncated state (nothing changed).
int cap_state(cap_stream* s, int write);

// True while a capture file is open: the executor records every method.
extern bool g_cap_open;
// One executed method into the open capture.
void cap_record(uint32_t subchannel, uint32_t method, uint32_t parameter);
// At every flip, before anything else of the flip: closes an open capture,
// or starts one when VAVODO_CAPTURE says this flip is due.
void cap_on_flip();

// Tests only: writes to a capture file past this many bytes fail (0: no limit).
extern uint64_t g_cap_write_limit_for_tests;
// Tests only: closes (and deletes) an open capture, forgets the switches and counts.
void cap_reset_for_tests();
