// Status-to-error mapping, exception raising and unwinding, assertions and
// the stack-walking exports of the runtime library.
#pragma once
#include <cstdint>

// The host table's longer mapping; logs unmapped statuses.
uint32_t xbox_RtlNtStatusToDosError(uint32_t status);
// Guest-memory workers: the record is a guest address (0 = none).
void xbox_RtlRaiseException(uint32_t record);
void xbox_RtlUnwind(uint32_t target_frame, uint32_t target_address, uint32_t record, uint32_t return_value);
void xbox_RtlRip(const char* function, const char* expression, const char* message);

// The error number of a status as the guest sees it.
uint32_t rtl_status_to_error(uint32_t status);

void bridge_RtlNtStatusToDosError();
void bridge_RtlRaiseException();
void bridge_RtlRaiseStatus();
void bridge_ExRaiseException();
void bridge_ExRaiseStatus();
void bridge_RtlUnwind();
void bridge_RtlAssert();
void bridge_RtlRip();
void bridge_RtlCaptureContext();
void bridge_RtlCaptureStackBackTrace();
void bridge_RtlWalkFrameChain();
void bridge_RtlGetCallersAddress();
void bridge_RtlMapGenericMask();
