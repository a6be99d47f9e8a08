// Clocks: the performance counter and its frequency, the tick count, the
// system time and the conversions between file times and broken-down times.
#include "guest/xapi/time_records.h"
#include "guest/xapi/xapi_calls.h"
#include "kernel/time_services.h"

namespace {

void fields_to_system_time(uint32_t fields, uint32_t st) {
    wr16(st + XAPI_ST_YEAR, rd16(fields + XAPI_TF_YEAR));
    wr16(st + XAPI_ST_MONTH, rd16(fields + XAPI_TF_MONTH));
    wr16(st + XAPI_ST_WEEKDAY, rd16(fields + XAPI_TF_WEEKDAY));
    wr16(st + XAPI_ST_DAY, rd16(fields + XAPI_TF_DAY));
    wr16(st + XAPI_ST_HOUR, rd16(fields + XAPI_TF_HOUR));
    wr16(st + XAPI_ST_MINUTE, rd16(fields + XAPI_TF_MINUTE));
    wr16(st + XAPI_ST_SECOND, rd16(fields + XAPI_TF_SECOND));
    wr16(st + XAPI_ST_MS, rd16(fields + XAPI_TF_MS));
}

}  // namespace

// QueryPerformanceCounter: (pointer): 1; ecx the pointer, edx the high word;
// pops 4. The guest's time-stamp counter, at the console processor's rate.
void sub_000F8F3F() {
    const uint32_t pointer = vavodo_arg(0);
    const uint64_t count = xbox_ReadTimeStampCounter();
    wr64(pointer, count);
    g_ecx = pointer;
    g_edx = static_cast<uint32_t>(count >> 32);
    g_eax = 1;
    vavodo_ret(4);
}

// QueryPerformanceFrequency: (pointer): 1; pops 4.
void sub_000F8F50() {
    const uint32_t pointer = vavodo_arg(0);
    wr32(pointer, 733333333);
    wr32(pointer + 4, 0);
    g_eax = 1;
    vavodo_ret(4);
}

// GetTickCount: the kernel's millisecond counter, through its data slot.
void sub_000F90CB() {
    g_eax = rd32(rd32(0x00170014));
    vavodo_ret();
}

// GetSystemTime: (SYSTEMTIME); pops 4.
void sub_000F9067() {
    const uint32_t st = vavodo_arg(0), mark = g_esp;
    const uint32_t time = vavodo_locals(24, 4), fields = time + 8;
    vavodo_kernel_call(0x0016FFC4, 0x000F9068, {time});
    vavodo_kernel_call(0x00170010, 0x000F9069, {time, fields});
    fields_to_system_time(fields, st);
    vavodo_locals_release(mark);
    vavodo_ret(4);
}

// FileTimeToSystemTime: (file time, SYSTEMTIME): 1 whatever the kernel
// reported; pops 8.
void sub_000F90D3() {
    const uint32_t file_time = vavodo_arg(0), st = vavodo_arg(1), mark = g_esp;
    const uint32_t time = vavodo_locals(24, 4), fields = time + 8;
    wr64(time, rd64(file_time));
    vavodo_kernel_call(0x00170010, 0x000F90D4, {time, fields});
    fields_to_system_time(fields, st);
    vavodo_locals_release(mark);
    g_eax = 1;
    vavodo_ret(8);
}

// SystemTimeToFileTime: (SYSTEMTIME, file time): 1, or 0 with last error 87
// and the file time untouched; pops 8.
void sub_000F913E() {
    const uint32_t st = vavodo_arg(0), file_time = vavodo_arg(1), mark = g_esp;
    const uint32_t time = vavodo_locals(24, 4), fields = time + 8;
    wr16(fields + XAPI_TF_YEAR, rd16(st + XAPI_ST_YEAR));
    wr16(fields + XAPI_TF_MONTH, rd16(st + XAPI_ST_MONTH));
    wr16(fields + XAPI_TF_DAY, rd16(st + XAPI_ST_DAY));
    wr16(fields + XAPI_TF_HOUR, rd16(st + XAPI_ST_HOUR));
    wr16(fields + XAPI_TF_MINUTE, rd16(st + XAPI_ST_MINUTE));
    wr16(fields + XAPI_TF_SECOND, rd16(st + XAPI_ST_SECOND));
    wr16(fields + XAPI_TF_MS, rd16(st + XAPI_ST_MS));
    const uint32_t ok = vavodo_kernel_call(0x00170018, 0x000F913F, {fields, time}) & 0xFF;
    if (ok) {
        wr32(file_time, rd32(time));
        wr32(file_time + 4, rd32(time + 4));
        g_eax = 1;
    } else {
        xapi_last_error_from_status(0xC000000Du, 0x000F9140);
        g_eax = 0;
    }
    vavodo_locals_release(mark);
    vavodo_ret(8);
}
