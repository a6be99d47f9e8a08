// The front end's target's input form and its seeds: one byte that picks
// the reader, then its tables and the pointer's steps.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vavodo_fuzz {

// The reader, by the first byte modulo kFrontEndInputs.
enum FrontEndInput : uint8_t {
    kFrontEndMap = 0,  // the level map's tables and the character select's items
    kFrontEndInputs = 1,
};

// The map input after the choice byte (little-endian words; missing bytes
// are zero): the place table (28 x 32 bytes), the path table (28 x 20), 88
// boxes of {x, y, w, h} (16 bytes each, element indexes 0 to 87), the
// current place word, the select's cursor place byte and a switches byte
// (bit 0 MK_MAP_SMALLEST), an item count byte (modulo 49) and the items (16
// bytes: flags (bit 0 the select's caller, else the map's; bit 1 a text
// item; bit 2 shown), the text's choice, x, y, w, h as 16-bit values, the
// text's first two units, the font), then steps of 5 bytes to the end (x, y
// as 16-bit values, flags: bit 0 clicked, bit 1 moved, bit 2 hidden).
constexpr uint32_t kFrontEndPlaces = 28 * 32, kFrontEndPaths = 28 * 20, kFrontEndBoxes = 88;
constexpr uint32_t kFrontEndItemBytes = 16, kFrontEndStepBytes = 5;

inline void front_end_put(std::string& s, uint32_t at, uint32_t v, int bytes = 4) {
    if (s.size() < at + static_cast<uint32_t>(bytes)) s.resize(at + static_cast<uint32_t>(bytes));
    for (int k = 0; k < bytes; k++) s[at + static_cast<uint32_t>(k)] = char((v >> (8 * k)) & 0xFF);
}

// A map of `places` places in a row (each box 40 x 40, 60 apart, joined
// both ways), `items` map pictures and select items, and steps over it.
inline std::string front_end_map_seed(uint32_t places, uint32_t current, uint32_t items, uint8_t switches) {
    std::string s(1, char(kFrontEndMap));
    const uint32_t paths = 1 + kFrontEndPlaces, boxes = paths + kFrontEndPaths;
    const uint32_t tail = boxes + 16 * kFrontEndBoxes;
    for (uint32_t p = 0; p < 28; p++) {
        front_end_put(s, 1 + 32 * p, p % 3 == 0 ? 1 : 2);
        front_end_put(s, 1 + 32 * p + 4, p < places ? 1 + p % 2 : 0);
        front_end_put(s, 1 + 32 * p + 8, 2 * p);
        for (uint32_t d = 0; d < 5; d++) front_end_put(s, paths + 20 * p + 4 * d, p);
        if (p + 1 < places) front_end_put(s, paths + 20 * p + 4 * 1, p + 1);
        if (p > 0) front_end_put(s, paths + 20 * p + 4 * 3, p - 1);
    }
    for (uint32_t b = 0; b < kFrontEndBoxes; b++) {
        const uint32_t at = boxes + 16 * b;
        front_end_put(s, at, 20 + 60 * (b / 2 % 10));
        front_end_put(s, at + 4, 40 + 60 * (b / 20) + 10 * (b % 2));
        front_end_put(s, at + 8, 40);
        front_end_put(s, at + 12, b == 54 ? 64 : 40);
    }
    front_end_put(s, tail, current);
    front_end_put(s, tail + 4, 2, 1);
    front_end_put(s, tail + 5, switches, 1);
    front_end_put(s, tail + 6, items, 1);
    uint32_t at = tail + 7;
    for (uint32_t i = 0; i < items; i++, at += kFrontEndItemBytes) {
        front_end_put(s, at, i % 2 ? 0x06 : 0x07, 1);
        front_end_put(s, at + 1, i, 1);
        front_end_put(s, at + 2, 30 + 50 * i, 2);
        front_end_put(s, at + 4, 60 + 30 * i, 2);
        front_end_put(s, at + 6, i % 3 ? 40 : 240, 2);
        front_end_put(s, at + 8, 40, 2);
        front_end_put(s, at + 10, 0x00720041);
        front_end_put(s, at + 14, i % 3, 1);
    }
    const int steps[][3] = {{40, 60, 2}, {100, 60, 2}, {105, 65, 1}, {0, 0, 3}, {200, 240, 1}, {500, 200, 1},
                            {100, 200, 1}, {300, 450, 1}, {300, 300, 1}, {700, 500, 6}};
    for (const auto& st : steps) {
        front_end_put(s, at, static_cast<uint32_t>(st[0]), 2);
        front_end_put(s, at + 2, static_cast<uint32_t>(st[1]), 2);
        front_end_put(s, at + 4, static_cast<uint32_t>(st[2]), 1);
        at += kFrontEndStepBytes;
    }
    return s;
}

inline std::vector<std::string> front_end_seeds() {
    return {front_end_map_seed(28, 0, 6, 0), front_end_map_seed(5, 2, 12, 1), front_end_map_seed(1, 0, 0, 0),
            front_end_map_seed(28, 27, 48, 0), front_end_map_seed(0, 99, 3, 1)};
}

}  // namespace vavodo_fuzz
