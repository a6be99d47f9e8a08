// Host services behind the Nt event, semaphore and mutant exports (host
// handles in, console statuses out).
#pragma once
#include <cstdint>

#include "kernel/host_objects.h"

uint32_t xbox_NtCreateEvent(host_handle* out, uint32_t type, uint32_t initial);
uint32_t xbox_NtSetEvent(host_handle h);
uint32_t xbox_NtClearEvent(host_handle h);
uint32_t xbox_NtCreateSemaphore(host_handle* out, int32_t initial, int32_t maximum);
uint32_t xbox_NtReleaseSemaphore(host_handle h, int32_t count, int32_t* previous);
uint32_t xbox_NtCreateMutant(host_handle* out, int initial_owner);
// XSTATUS_MUTANT_NOT_OWNED when the caller does not own it.
uint32_t xbox_NtReleaseMutant(host_handle h);
