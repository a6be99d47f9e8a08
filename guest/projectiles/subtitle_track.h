// SubtitleTrack: up to three line tables (one per text-table slot) and the
// playback state of one time-coded track, read by the cutscene and film
// players; the line tables it points to; the level's dialogue line globals.
#pragma once
#include <cstdint>

namespace projectiles {

struct SubtitleTrack {
    static constexpr uint32_t kTables = 0x0C;     // 3 x u32: line tables of slots 0..2, 0 none
    static constexpr uint32_t kSlots = 3;
    static constexpr uint32_t kLine = 0x18;       // i32: the current line
    static constexpr uint32_t kRemaining = 0x1C;  // f32: seconds the line still shows
    static constexpr uint32_t kStyle = 0x20;      // u32: style of the last call
};

struct SubtitleLineTable {
    static constexpr uint32_t kCount = 0x08;  // u32
    static constexpr uint32_t kLines = 0x10;  // SubtitleLine[count]
    static constexpr uint32_t line(uint32_t table, uint32_t k) { return table + kLines + 16 * k; }
};

struct SubtitleLine {
    static constexpr uint32_t kNameId = 0x00;  // u32: the hash of the line's name
    static constexpr uint32_t kText = 0x04;    // u32: offset of the text from the table
    static constexpr uint32_t kStart = 0x08;   // f32 seconds
    static constexpr uint32_t kEnd = 0x0C;     // f32 seconds
};

// The level's dialogue line.
struct DialogueSubtitle {
    static constexpr uint32_t kTrack = 0x004ACF94;      // u32: the level's SubtitleTrack
    static constexpr uint32_t kNameId = 0x004ACF9C;     // u32: the armed line, 0 none
    static constexpr uint32_t kStarted = 0x004ACFA0;    // u8: its voice has started
    static constexpr uint32_t kRemaining = 0x001BB388;  // f32: seconds it still shows, -1 none
    static constexpr uint32_t kAllowed = 0x001BB38C;    // u8: cleared during cutscenes
};

constexpr uint32_t kSubtitleSwitch = 0x004ACF98;  // u8: the subtitle option

}  // namespace projectiles
