// Date stamps of saved games: six bytes of the clock's universal time, and
// the short wide text the save screens show for a stamp in local time, its
// date fields and separator following the selected date-format code.
#include "guest/crt/crt.h"
#include "runtime/vavodo.h"

namespace {

// System-time record fields (16 bits each).
const uint32_t kYear = 0, kMonth = 2, kWeekday = 4, kDay = 6, kHour = 8, kMinute = 10, kSecond = 12, kMs = 14;
// Format texts in the image.
const uint32_t kTime24 = 0x17C0D0, kTimeMorning = 0x17C0DC, kTimeAfternoon = 0x17C0E8, kTimeOther = 0x17C0F4,
               kDateFormat = 0x17C100;
// The two narrow texts' buffers, the wide text and the bytes copied out.
const uint32_t kTextBytes = 32, kWideBytes = 2 * (2 * kTextBytes + 2), kOutBytes = 40;

// Formats into a guest buffer with the values laid out as pushed arguments.
void format(uint32_t buffer, uint32_t format_text, uint32_t values, std::initializer_list<uint32_t> words) {
    uint32_t at = values;
    for (uint32_t w : words) wr32(at, w), at += 4;
    crt_format_into(buffer, kTextBytes, format_text, values);
}

}  // namespace

// Stamp of the current time: edx:eax the eight stamp bytes (minute, hour,
// day, month, year - 2000 or 0 before 2000, weekday; bytes 6 and 7 as the
// stack held them).
void sub_000E3620() {
    const uint32_t mark = g_esp;
    const uint32_t stamp = vavodo_locals(8, 4);
    const uint32_t record = vavodo_locals(16, 4);
    vavodo_call_args(sub_000F9067, 0x000E3621, {record});
    const uint32_t year = rd16(record + kYear);
    wr8(stamp + 0, static_cast<uint8_t>(rd16(record + kMinute)));
    wr8(stamp + 1, static_cast<uint8_t>(rd16(record + kHour)));
    wr8(stamp + 2, static_cast<uint8_t>(rd16(record + kDay)));
    wr8(stamp + 3, static_cast<uint8_t>(rd16(record + kMonth)));
    wr8(stamp + 4, static_cast<uint8_t>(year < 2000 ? 0 : year - 2000));
    wr8(stamp + 5, static_cast<uint8_t>(rd16(record + kWeekday)));
    const uint64_t bytes = rd64(stamp);
    vavodo_locals_release(mark);
    vavodo_set_eax_edx(bytes);
    vavodo_ret();
}

// Stamp to display text (out, the stamp's two words; the caller removes
// them): date and time in local time, widened; exactly the first 40 bytes
// go out, whatever they hold. eax out.
void sub_000E3680() {
    const uint32_t out = vavodo_arg(0), low = vavodo_arg(1), high = vavodo_arg(2);
    const uint32_t mark = g_esp;
    const uint32_t record = vavodo_locals(16 + 8 + 8 + 16, 4), file_time = record + 16, local_time = record + 24,
                   local = record + 32;
    const uint32_t date = vavodo_locals(kTextBytes, 4), time = vavodo_locals(kTextBytes, 4);
    const uint32_t wide = vavodo_locals(kWideBytes, 4), values = vavodo_locals(16, 4);
    wr16(record + kYear, static_cast<uint16_t>(((high >> 0) & 0xFF) + 2000));
    wr16(record + kMonth, static_cast<uint16_t>((low >> 24) & 0xFF));
    wr16(record + kWeekday, static_cast<uint16_t>((high >> 8) & 0xFF));
    wr16(record + kDay, static_cast<uint16_t>((low >> 16) & 0xFF));
    wr16(record + kHour, static_cast<uint16_t>((low >> 8) & 0xFF));
    wr16(record + kMinute, static_cast<uint16_t>(low & 0xFF));
    wr16(record + kSecond, 0);
    wr16(record + kMs, 0);
    vavodo_call_args(sub_000F913E, 0x000E3681, {record, file_time});
    vavodo_call_args(sub_000F956F, 0x000E3682, {file_time, local_time});
    vavodo_call_args(sub_000F90D3, 0x000E3683, {local_time, local});
    vavodo_call(sub_000F0FD0, 0x000E3684);
    vavodo_call(sub_000F1020, 0x000E3685);
    const uint32_t separator = g_eax & 0xFF;
    format(date, kDateFormat, values,
           {rd16(local + kMonth), separator, rd16(local + kDay), separator,
            static_cast<uint32_t>((rd16(local + kYear) - 2000) & 0xFF)});
    const uint32_t hour = rd16(local + kHour), minute = rd16(local + kMinute);
    vavodo_call(sub_000F1040, 0x000E3686);
    const uint32_t mode = g_eax;
    if (mode == 0) {
        format(time, hour < 16 ? kTime24 : kTimeOther, values, {hour, minute});
    } else if (mode == 1) {
        if (hour >= 13) format(time, kTimeAfternoon, values, {hour - 12, minute});
        else format(time, kTimeMorning, values, {hour == 0 ? 12 : hour, minute});
    } else {
        format(time, kTimeOther, values, {hour, minute});
    }
    uint32_t at = wide;
    for (uint32_t p = date; rd8(p); p++, at += 2) wr16(at, rd8(p));
    wr16(at, ' ');
    at += 2;
    for (uint32_t p = time; rd8(p); p++, at += 2) wr16(at, rd8(p));
    wr16(at, 0);
    for (uint32_t k = 0; k < kOutBytes; k += 4) wr32(out + k, rd32(wide + k));
    vavodo_locals_release(mark);
    g_eax = out;
    vavodo_ret();
}
