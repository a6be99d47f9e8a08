// The note a failing guest start-up leaves for the way out: the boot to the
// dashboard writes it before it launches, and the kernel's return to the
// firmware, finding it, tells the user instead of ending quietly.
#pragma once
#include <cstddef>
#include <cstdint>

// The boot routine's (reason, parameter 1, parameter 2) and the return
// address of its caller, which tells the failing step.
void runtime_note_startup_failure(uint32_t reason, uint32_t parameter1, uint32_t parameter2, uint32_t site);

// The failing step's text when a note was left; false (and text empty) when not.
bool runtime_startup_failure_text(char* text, size_t size);

// Forgets the note, the missing game file and the first screen (tests).
void runtime_clear_startup_failure();

// The game's application has run its first frame: the first screen is shown.
void runtime_note_first_screen_shown();

// A game file the game could not open because it does not exist (the host
// path as the kernel's file open tried it): kept, the last one wins, while
// the first screen has not been shown and the file lies in the game folder.
// The game gives up on such a file and returns to the firmware.
void runtime_note_missing_game_file(const char* host_path);
// The kept file's path below the game folder; false (and name empty) when none.
bool runtime_missing_game_file(char* name, size_t size);
