// The script error reports' formats and texts are image data, and so are
// the names they print: a report prints a line only when its format's
// directives take the values it is given, and a text value only when it
// ends in mapped memory (the empty text in its place otherwise), so a
// missing or damaged text leaves its part out of the report. Every debug
// line of the script host and the commands whose format is the image's
// goes through here (the event dispatch's, the log command's, the
// commands' own), and so do the debugger's value dump's formats.
#pragma once
#include <cstdint>
#include <initializer_list>

namespace script {

// The longest format or text value a report reads.
const uint32_t kReportTextBytes = 4096;

// Whether `format` takes values of `kinds` ('i' an integer, 's' a text, 'f'
// a double in two words; see crt_format_takes); each one that does not is
// logged once.
bool report_format_fits(uint32_t format, const char* kinds);

// `text` when it ends within kReportTextBytes of mapped memory, else `empty`.
uint32_t report_text(uint32_t text, uint32_t empty);

// The debug print of `format` with `values` (one word per 'i' or 's' of
// `kinds`, two per 'f'), with return address `ra`; nothing when the format
// does not fit.
void report_print(uint32_t format, const char* kinds, std::initializer_list<uint32_t> values, uint32_t ra);

}  // namespace script
