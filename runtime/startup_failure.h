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

// Forgets the note (tests).
void runtime_clear_startup_failure();
