// The console's hardware, display and firmware services: the system
// management bus, PCI configuration space, the video encoder, the
// non-volatile settings, the debugger exports and the way out of the game.
// None of that hardware exists here: reads answer fixed values, the display
// mode goes to the window and the graphics emulation, and a return to the
// firmware ends the process.
#pragma once
#include <cstdint>

extern uint32_t g_av_display_mode;
// The graphics emulation's note of the displayed framebuffer (guest address,
// bytes per line). The kernel does not link the graphics library, which
// installs it; null without one.
extern void (*xbox_set_display_framebuffer_hook)(uint32_t va, uint32_t pitch);

// Bridges.
void bridge_HalReadSMBusValue();
void bridge_HalWriteSMBusValue();
void bridge_HalReadWritePCISpace();
void bridge_HalReadSMCTrayState();
void bridge_HalReturnToFirmware();
void bridge_HalInitiateShutdown();
void bridge_HalIsResetOrShutdownPending();
void bridge_HalRegisterShutdownNotification();
void bridge_HalEnableSecureTrayEject();
void bridge_HalWriteSMCScratchRegister();
void bridge_AvSetDisplayMode();
void bridge_AvSendTVEncoderOption();
void bridge_ExQueryNonVolatileSetting();
void bridge_ExSaveNonVolatileSetting();
void bridge_PhyGetLinkState();
void bridge_PhyInitialize();
void bridge_KeBugCheck();
void bridge_KeBugCheckEx();
void bridge_DbgBreakPoint();
void bridge_DbgBreakPointWithStatus();
void bridge_DbgPrompt();
void bridge_DbgLoadImageSymbols();
void bridge_DbgUnLoadImageSymbols();
void bridge_KeSaveFloatingPointState();
void bridge_KeRestoreFloatingPointState();
void bridge_KiUnlockDispatcherDatabase();
void bridge_READ_PORT_BUFFER_UCHAR();
void bridge_READ_PORT_BUFFER_USHORT();
void bridge_READ_PORT_BUFFER_ULONG();
void bridge_WRITE_PORT_BUFFER_UCHAR();
void bridge_WRITE_PORT_BUFFER_USHORT();
void bridge_WRITE_PORT_BUFFER_ULONG();

// Host services (host pointers, null for guest 0). Status results are
// kernel status codes.
uint32_t xbox_HalReadSMBusValue(uint8_t address, uint8_t command, int word, uint32_t* value);
uint32_t xbox_HalWriteSMBusValue(uint8_t address, uint8_t command, int word, uint32_t value);
// The fixed answer of a system-management-bus read (logs unknown ones).
uint32_t xbox_smbus_answer(uint8_t address, uint8_t command);
void xbox_HalReadWritePCISpace(uint32_t bus, uint32_t slot, uint32_t reg, void* buffer, uint32_t length, int write);
void xbox_HalReadSMCTrayState(uint32_t* state, uint32_t* count);
void xbox_HalRegisterShutdownNotification(void* registration, int register_it);
[[noreturn]] void xbox_HalReturnToFirmware(uint32_t routine);
[[noreturn]] void xbox_HalInitiateShutdown();
uint32_t xbox_HalIsResetOrShutdownPending();
void xbox_AvSetDisplayMode(uint32_t step, uint32_t mode, uint32_t format, uint32_t pitch, uint32_t framebuffer);
void xbox_AvSendTVEncoderOption(uint32_t option, uint32_t parameter, uint32_t* result);
uint32_t xbox_ExQueryNonVolatileSetting(uint32_t index, uint32_t* type, void* value, uint32_t length,
                                        uint32_t* result_length);
uint32_t xbox_ExSaveNonVolatileSetting(uint32_t index, uint32_t type, const void* value, uint32_t length);
uint32_t xbox_PhyGetLinkState(int verify);
uint32_t xbox_PhyInitialize(int force, void* parameter);
[[noreturn]] void xbox_KeBugCheck(uint32_t code);
[[noreturn]] void xbox_KeBugCheckEx(uint32_t code, void* p1, void* p2, void* p3, void* p4);
void xbox_DbgBreakPoint();
uint32_t xbox_KeSaveFloatingPointState(void* state);
uint32_t xbox_KeRestoreFloatingPointState(void* state);
void xbox_WRITE_PORT_BUFFER_USHORT(uint16_t* port, const uint16_t* buffer, uint32_t count);
void xbox_WRITE_PORT_BUFFER_ULONG(uint32_t* port, const uint32_t* buffer, uint32_t count);
void xbox_Unknown_8();
void xbox_Unknown_23();
void xbox_Unknown_42();

// The firmware return's report before the process ends: launch data, guest
// stack, memory probe, and the wait for a host movie to finish.
void xbox_firmware_exit_report(uint32_t routine);

// Tests only: back to the start state.
void xbox_hal_services_reset();
