// The USB controller's trace ring: the last 512 register writes and
// descriptor events, dumped when the game stops getting pad reports.
#pragma once
#include <cstdint>

struct ohci_trace_record {
    uint32_t time;      // tick count
    uint32_t ed;        // 'W': register offset
    uint32_t head;      // 'W': value written
    uint32_t tail;      // 'W': previous value
    uint32_t td;        // 'W': thread id
    uint32_t td_info;
    uint32_t td_next;
    uint32_t head_written;
    uint32_t head_now;
    char kind;  // 'W' register write, 'S' ED new or changed, 'C' TD completed, 'N' TD with no usable NextTD, 'R' HeadP moved by the driver
};

inline constexpr uint32_t OTR_SIZE = 512;

// Appends a record. An 'N' equal to the record before it is dropped; 'N' and
// 'R' are also logged, at most 20 times together.
void otr_add(char kind, uint32_t ed, uint32_t head, uint32_t tail, uint32_t td, uint32_t td_info, uint32_t td_next,
             uint32_t head_written, uint32_t head_now);

// Records written so far (the ring holds the last OTR_SIZE) and one of them,
// `back` records before the newest (0 the newest).
uint32_t otr_count();
ohci_trace_record otr_get(uint32_t back);

// Tests only.
void otr_reset_for_tests();
