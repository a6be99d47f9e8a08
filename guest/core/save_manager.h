// The save-game manager's layout (FileLoader at g:0x6B9AC0), shared by the
// manager, the saved-game list and the save files.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "runtime/vavodo.h"

inline constexpr uint32_t kLoader = 0x6B9AC0;
inline constexpr uint32_t kLoaderLanguage = 0, kLoaderListMode = 32, kLoaderMuSlots = 40, kLoaderDrives = 168,
                          kLoaderEntries = 1104, kLoaderCurrent = 0x218450, kLoaderDriveIndex = 0x218668,
                          kLoaderSelected = 0x218670, kLoaderReplace = 0x218678, kLoaderStopwatchA = 0x218680,
                          kLoaderMessageWatch = 0x2186A8, kLoaderMessageMin = 0x2186C8, kLoaderMessageText = 0x2186CC,
                          kLoaderMessageKind = 0x2187D0, kLoaderStopwatchC = 0x2187D8, kLoaderSaveImage = 0x218828,
                          kLoaderSaveData = 0x21882C, kLoaderSaveSize = 0x218830, kLoaderSaveName = 0x218834,
                          kLoaderLastError = 0x218934;
// SaveBuffer and the word the reset copies.
inline constexpr uint32_t kSaveBuffer = 0x6B7AA8, kSaveBufferBytes = 8192, kLoaderResetWord = 0x17D6B8;

// SaveGameEntry (536 bytes) and the list's length.
inline constexpr uint32_t kEntryBytes = 536, kEntryCount = 4096;
inline constexpr uint32_t kEntryName = 0, kEntryDirectory = 256, kEntryMark = 516, kEntryImage = 520,
                          kEntryWritten = 524, kEntryWriteTime = 528;
// SaveFindData (836 bytes).
inline constexpr uint32_t kFindBytes = 836, kFindWriteTime = 20, kFindDirectory = 320, kFindName = 580;
// Stopwatch.
inline constexpr uint32_t kStopwatchBytes = 28;

// Method calls on a record: ecx the record.
inline void on(uint32_t self, vavodo_fn f, uint32_t return_address) {
    g_ecx = self;
    vavodo_call(f, return_address);
}
inline void on(uint32_t self, vavodo_fn f, uint32_t return_address, std::initializer_list<uint32_t> args) {
    g_ecx = self;
    vavodo_call_args(f, return_address, args);
}
