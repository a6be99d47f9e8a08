// The texts of the scripted input: the script's lines and the test pad's items.
#include "mods/menus/script_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The scan stops at 11 characters, so a longer token is cut and the zeroed array still ends it;
// text after the third field is ignored. `step` is written only once all three fields were read.
bool p1_script_line(const char* line, p1_step* step) {
    unsigned long start = 0, end = 0;
    char token[12] = {};
    if (std::sscanf(line, "%lu %lu %11s", &start, &end, token) != 3) return false;
    step->start = static_cast<uint32_t>(start);
    step->end = static_cast<uint32_t>(end);
    std::memcpy(step->token, token, sizeof token);
    return true;
}

int p1_script_parse(const char* text, size_t size, p1_step* steps, int max) {
    int n = 0;
    size_t at = 0;
    while (n < max && at < size) {
        char line[kP1LineBytes];
        size_t k = 0;
        while (k < sizeof line - 1 && at < size) {
            const char c = text[at++];
            line[k++] = c;
            if (c == '\n') break;
        }
        // Each piece is scanned straight into the next free slot. A piece that gives no step
        // leaves n alone, so the following piece uses the same slot.
        line[k] = 0;
        if (p1_script_line(line, &steps[n])) n++;
    }
    return n;
}

void coop_test_pad_at(const char* items, uint64_t time, xbox_pad_state* s) {
    std::memset(s, 0, sizeof *s);
    s->packet = static_cast<uint32_t>(time / 16);
    const char* at = items;
    while (*at) {
        char* after = nullptr;
        const unsigned long long ms = std::strtoull(at, &after, 10);
        // An item without its letter ends the list.
        if (after == at || *after != ':' || !after[1] || after[1] == ',') break;
        const char letter = after[1];
        // Testing ms <= time first keeps the unsigned difference from wrapping for an item still
        // to come. With "0:A,500:S" at 600 ms, A is over (600 is not below 150) and S is held (100
        // is).
        if (ms <= time && time - ms < kTestPadPressMs) {
            switch (letter) {
            case 'A': s->analog[XPAD_A] = 255; break;
            case 'B': s->analog[XPAD_B] = 255; break;
            case 'D': s->buttons |= XPAD_DPAD_DOWN; break;
            case 'L': s->buttons |= XPAD_DPAD_LEFT; break;
            case 'S': s->buttons |= XPAD_START; break;
            default: break;
            }
        }
        // Steps over the colon and the letter; only a comma there leads to another item. A comma
        // at the very end leaves `at` on the closing zero, which ends the loop.
        at = after + 2;
        if (*at != ',') break;
        at++;
    }
}

bool mouse_script_line(const char* line, mouse_event* event) {
    unsigned t = 0;
    float x = 0, y = 0;
    int flags = 0;
    if (std::sscanf(line, "%u %f %f %d", &t, &x, &y, &flags) != 4) return false;
    // Not-a-number fails both tests.
    if (!(x >= -kMouseFar && x <= kMouseFar && y >= -kMouseFar && y <= kMouseFar)) return false;
    *event = {t, x, y, flags};
    return true;
}

int mouse_script_parse(const char* text, size_t size, mouse_event* events, int max) {
    int n = 0;
    size_t at = 0;
    while (n < max && at < size) {
        char line[kMouseLineBytes + 1];
        size_t k = 0;
        // Cleared by the 129th byte of a line. The loop still reads on to the line feed, so the
        // tail of a long line is not taken for an event of its own.
        bool whole = true;
        while (at < size) {
            const char c = text[at++];
            if (c == '\n') break;
            if (k < kMouseLineBytes)
                line[k++] = c;
            else
                whole = false;
        }
        line[k] = 0;
        if (whole && mouse_script_line(line, &events[n])) n++;
    }
    return n;
}
