// Copies into memory another device reads (mapped graphics buffers), with
// streaming stores that go around the processor's caches.
#pragma once
#include <cstddef>

// Copies `blocks` × 64 bytes from `src` (any alignment) to `dst` (16-byte
// aligned) with streaming stores.
void plat_stream_copy64(void* dst, const void* src, size_t blocks);
// Orders the streaming stores made so far before every later store.
void plat_stream_fence();
