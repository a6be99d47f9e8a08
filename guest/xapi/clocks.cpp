// Clocks: the performance counter and its frequency, the tick count, the
// system time and the conversions between file times and broken-down times.
#include "guest/xapi/xapi_calls.h"
#include "kernel/time_services.h"

namespace {

// The kernel's TIME_FIELDS and the library's SYSTEMTIME: eight 16-bit fields
// that differ only in where the weekday sits; moved by name.
enum : uint32_t { kTfYear = 0, kTfMonth = 2, kTfDay = 4, kTfHour = 6, kTfMinute = 8, kTfSecond = 10, kTfMs = 12,
                  kTfWeekday = 14 };
enum : uint32_t { kStYear = 0, kStMonth = 2, kStWeekday = 4, kStDay = 6, kStHour = 8, kStMinute = 10,
                  kStSecond = 12, kStMs = 14 };

void fields_to_system_time(uint32_t fields, uint32_t st) {
    wr16(st + kStYear, rd16(fields + kTfYear));
    wr16(st + kStMonth, rd16(fields + kTfMonth));
    wr16(st + kStWeekday, rd16(fields + kTfWeekday));
    wr16(st + kStDay, rd16(fields + kTfDay));
    wr16(st + kStHour, rd16(fields + kTfHour));
    wr16(st + kStMinute, rd16(fields + kTfMinute));
    wr16(st + kStSecond, rd16(fields + kTfSecond));
    wr16(st + kStMs, rd16(fields + kTfMs));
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
    xapi_kernel(0x0016FFC4, 0x000F9068, {time});
    xapi_kernel(0x00170010, 0x000F9069, {time, fields});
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
    xapi_kernel(0x00170010, 0x000F90D4, {time, fields});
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
    wr16(fields + kTfYear, rd16(st + kStYear));
    wr16(fields + kTfMonth, rd16(st + kStMonth));
    wr16(fields + kTfDay, rd16(st + kStDay));
    wr16(fields + kTfHour, rd16(st + kStHour));
    wr16(fields + kTfMinute, rd16(st + kStMinute));
    wr16(fields + kTfSecond, rd16(st + kStSecond));
    wr16(fields + kTfMs, rd16(st + kStMs));
    const uint32_t ok = xapi_kernel(0x00170018, 0x000F913F, {fields, time}) & 0xFF;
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
