// The kernel data area at 0x960000: what the game's data imports point at.
#pragma once
#include <cstdint>

enum : uint32_t {
    KERNEL_DATA_VA = 0x00960000u,
    KERNEL_LAUNCH_DATA_PTR_VA = 0x00960030u,
    KERNEL_BUG_CHECK_DATA_VA = 0x00960500u,  // also the disk channel object
    KERNEL_GLOBAL_DATA_VA = 0x00960510u,
    KERNEL_INTERRUPT_TIME_VA = 0x00960520u,
    KERNEL_SYSTEM_TIME_VA = 0x00960530u,
    KERNEL_DIRECTORY_TYPE_VA = 0x00960540u,
    KERNEL_HANDLE_TABLE_VA = 0x00960548u,
    KERNEL_SYMLINK_TYPE_VA = 0x00960550u,
};

// Guest address of a data export's value, 0 when the ordinal is not one.
uint32_t kernel_data_address(uint32_t ordinal);

// Fills the area (and the launch data block when VAVODO_CMDLINE is set).
void kernel_data_init();
