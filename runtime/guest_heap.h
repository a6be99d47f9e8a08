// The guest heap: a bump allocator over guest RAM from 0x011A0000 with
// first-fit reuse of freed blocks (no splitting), plus the thread stacks and
// thread blocks carved from it. Results are guest addresses; memory handed
// out is zeroed. Every entry point is safe to call from any thread.
#pragma once
#include <cstdint>

#include "runtime/address_space.h"

const uint32_t XBOX_HEAP_BASE = XBOX_STACK_TOP;  // right above the main thread's stack
const uint32_t XBOX_HEAP_MAX_BLOCKS = 65536;
const uint32_t XBOX_THREAD_STACK_BYTES = 0x80000u;
const uint32_t XBOX_THREAD_STACK_TOP = 0x7FFF0u;  // initial stack pointer - block
const int XBOX_MAX_THREAD_STACKS = 8;

// One allocation, in creation order. A record merged into its neighbour
// reads address 0, size 0, free.
struct heap_block {
    uint32_t address;
    uint32_t size;
    uint8_t free;
};

extern uint32_t g_heap_next;
extern heap_block g_heap_blocks[XBOX_HEAP_MAX_BLOCKS];
extern int g_heap_block_count;
extern int g_heap_alloc_count;
extern int g_thread_stacks_used;

// Guest address of `length` zeroed bytes (at least 16) aligned to `align`
// (4 when below 5), or 0 when the heap is full.
uint32_t xbox_HeapAlloc(uint32_t length, uint32_t align);
// Frees the in-use block that starts at `address`; 0 and unknown addresses
// are ignored.
void xbox_HeapFree(uint32_t address);
// Bytes from `address` to the end of the in-use block holding it, else 0.
uint32_t xbox_HeapBlockSize(uint32_t address);

// Initial guest stack pointer of a new 512 KB stack, or 0 (8 in use, or the
// heap is full).
uint32_t xbox_AllocThreadStack();
void xbox_FreeThreadStack(uint32_t stack_pointer);

// A new thread block: a copy of the main thread's TIB followed by a copy of
// the thread-local template, then a thread record of its own (TIB +0x28)
// with a TLS area of its own (record +0x28, sized from the data size at
// XBOX_TLS_DATA_SIZE_VA or the template) and a distinct id (record +0x12C);
// 0 when there is no template or no memory.
const uint32_t XBOX_THREAD_RECORD_BYTES = 0x130;
const uint32_t XBOX_TLS_DATA_SIZE_VA = 0x008D91E0;
uint32_t xbox_AllocThreadTib();

// Back to the start state: cursor, records, counters and stack count.
void xbox_HeapReset();
