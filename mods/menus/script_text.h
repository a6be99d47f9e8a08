// The texts of the scripted input, read without the guest: player 1's
// script file (one step a line, "start end token") and the test pad's
// "ms:letter" items. Pure functions, so the fuzz target links them alone.
#pragma once
#include <cstddef>
#include <cstdint>

#include "input/input_types.h"

// One script step: active from `start` to before `end` (ms), its token.
struct p1_step {
    uint32_t start, end;
    char token[12];
};
constexpr int kP1Steps = 64;
// The longest line the script's reader takes at once (the rest of a longer
// line is read as the next line).
constexpr int kP1LineBytes = 96;

// One line of the script: true with the step when it gives its three fields.
bool p1_script_line(const char* line, p1_step* step);
// The whole script text of `size` bytes (zeros included) read in pieces of
// at most kP1LineBytes - 1 bytes that end at a line feed, as a line reader
// of that buffer reads the file; at most `max` steps; the number of steps.
int p1_script_parse(const char* text, size_t size, p1_step* steps, int max);

// How long a test pad item holds its press (ms).
constexpr uint64_t kTestPadPressMs = 150;
// The test pad's items at `time` ms into the packet (zeroed first; the
// packet number is the time in 16 ms steps).
void coop_test_pad_at(const char* items, uint64_t time, xbox_pad_state* state);

// One event of the mouse script: its time (ms from the script's start), the
// position in the 640 x 480 screen and flags (bit 0 left button, bit 1 right
// button, bit 3 wheel one step down, bit 4 one step up).
struct mouse_event {
    uint32_t t;
    float x, y;
    int32_t flags;
};
constexpr int kMouseEvents = 256;
// The longest line the mouse script's reader takes; a longer line is skipped
// whole.
constexpr int kMouseLineBytes = 128;
// A position further out than this from the screen is not an event.
constexpr float kMouseFar = 10000.0f;
// One line "ms x y flags": true with the event when it gives the four
// fields and a position within kMouseFar.
bool mouse_script_line(const char* line, mouse_event* event);
// The whole script text of `size` bytes (zeros included) line by line; at
// most `max` events; the number of events.
int mouse_script_parse(const char* text, size_t size, mouse_event* events, int max);
