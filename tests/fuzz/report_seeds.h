// The script error report target's input form and its seeds: one byte of
// choices (the arguments the listing finds), the address of the call
// record of the call mark among them (4 bytes), the image's text area the
// report reads (kReportTextsBytes from kReportTexts: the traceback's and the
// listing's texts and formats, the report's format, the checks' formats and
// the type names' table), then the report's message.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vavodo_fuzz {

inline constexpr uint32_t kReportTexts = 0x0017A400, kReportTextsBytes = 0x900;

// The text area with `texts` (guest address, text with its terminator)
// written into it and `words` (guest address, word) over them.
inline std::string report_texts(const std::vector<std::pair<uint32_t, std::string>>& texts,
                                const std::vector<std::pair<uint32_t, uint32_t>>& words) {
    std::string area(kReportTextsBytes, '\0');
    for (const auto& [at, text] : texts)
        for (size_t i = 0; i < text.size() && at - kReportTexts + i < area.size(); i++) area[at - kReportTexts + i] = text[i];
    for (const auto& [at, word] : words)
        for (uint32_t i = 0; i < 4; i++) area[at - kReportTexts + i] = static_cast<char>(word >> (8 * i));
    return area;
}

// Readable texts at every address the report reads (the short source
// description's among them), the type names at the area's end.
inline std::vector<std::pair<uint32_t, std::string>> report_sound_texts() {
    return {{0x0017A404, "%s %s\n"},
            {0x0017A418, "%s %s (%s) line %d\n"},
            {0x0017A43C, "global"},
            {0x0017A444, "%s %s:%s line %d\n"},
            {0x0017A464, "field"},
            {0x0017A46C, "  "},
            {0x0017A470, "Sln"},
            {0x0017A474, "traceback:\n"},
            {0x0017A488, "other"},
            {0x0017A490, "function"},
            {0x0017A49C, "table"},
            {0x0017A4A4, "%g"},
            {0x0017A4A8, "nil"},
            {0x0017A4AC, "%s "},
            {0x0017A4B4, "arguments:\n"},
            {0x0017A620, "%s\n"},
            {0x0017A710, "no value"},
            {0x0017A7C0, "Lua"},
            {0x0017A7C4, "main"},
            {0x0017A7CC, "C"},
            {0x0017A7D0, "=C"},
            {0x0017ABE8, "count %d, got %d"},
            {0x0017AC08, "want %s at %d, got %s"},
            {0x0017AC84, "[%s]"},
            {0x0017AC94, "...]"},
            {0x0017AC9C, "[string "},
            {0x0017ACA8, "%s"},
            {0x0017ACB8, "...%s"},
            {0x0017ACC0, "userdata"},
            {0x0017ACCA, "nil"},
            {0x0017ACD4, "number"},
            {0x0017ACDE, "string"},
            {0x0017ACE8, "table"},
            {0x0017ACF2, "function"}};
}
inline std::vector<std::pair<uint32_t, uint32_t>> report_type_names(uint32_t first = 0x0017ACC0, uint32_t step = 10) {
    std::vector<std::pair<uint32_t, uint32_t>> words;
    for (uint32_t t = 0; t < 6; t++) words.push_back({0x0017AC50 + 4 * t, first + step * t});
    return words;
}

// The end of the RAM the target maps.
inline constexpr uint32_t kRamBytes = 64u << 20, kRecord = 0x0017A500;

// The type names' words, and a call record at kRecord (in a gap between
// the area's texts) of `closure`, whose function word is `function` and whose
// C flag `is_c` when the closure lies in the area.
inline std::vector<std::pair<uint32_t, uint32_t>> with_record(uint32_t closure, uint32_t function, uint32_t is_c) {
    std::vector<std::pair<uint32_t, uint32_t>> words = report_type_names();
    words.push_back({kRecord, closure});
    if (closure >= kReportTexts && closure + 16 <= kReportTexts + kReportTextsBytes) {
        words.push_back({closure, function});
        words.push_back({closure + 12, is_c});
    }
    return words;
}

inline std::string report_seed(uint8_t arguments, const std::string& area, const std::string& message,
                               uint32_t record = 0x100) {
    std::string choices(1, static_cast<char>(arguments));
    for (uint32_t i = 0; i < 4; i++) choices.push_back(static_cast<char>(record >> (8 * i)));
    return choices + area + message;
}

inline std::vector<std::string> report_seeds() {
    std::vector<std::pair<uint32_t, std::string>> damaged = report_sound_texts();
    damaged.push_back({0x0017A620, "%s%s%n"});
    damaged.push_back({0x0017A4AC, "%d %s"});
    damaged.push_back({0x0017A404, "%s%s%s%s"});
    damaged.push_back({0x0017A7D0, "a source of the image with no end"});
    damaged.push_back({0x0017ACA8, "%s%d"});
    std::vector<std::pair<uint32_t, std::string>> no_options = report_sound_texts();
    no_options.push_back({0x0017A470, std::string(1, '\0')});
    return {
        report_seed(6, report_texts(report_sound_texts(), report_type_names()), "want number at 2, got string"),
        report_seed(3, report_texts({}, {}), "count 4, got 3"),
        report_seed(6, report_texts(no_options, report_type_names()), "count 1, got 2"),
        report_seed(6, report_texts(damaged, report_type_names(0x7FFF0000, 0)), std::string(600, 'm')),
        // The mark's record on page zero; one byte short of the end of RAM;
        // ending at its last byte; in the text area with its closure there
        // too, a C function's, or a script function's one byte short of
        // the end of RAM.
        report_seed(7, report_texts(report_sound_texts(), report_type_names()), "count 1, got 2"),
        report_seed(7, report_texts(report_sound_texts(), report_type_names()), "count 1, got 2", kRamBytes - 19),
        report_seed(7, report_texts(report_sound_texts(), report_type_names()), "count 1, got 2", kRamBytes - 20),
        report_seed(7, report_texts(report_sound_texts(), with_record(kRecord + 32, 0x10, 1)), "count 1, got 2",
                    kRecord),
        report_seed(7, report_texts(report_sound_texts(), with_record(kRamBytes - 13, 0, 0)), "count 1, got 2",
                    kRecord),
    };
}

}  // namespace vavodo_fuzz
