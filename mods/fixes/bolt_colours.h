// An extra hero's own magic bolt colours: effect 309's emitter colours
// rewritten by a rule per caster, the game's colours kept to restore.
#pragma once
#include <cstdint>

// The colour rule of the current extra hero: -1 none, 0 the game's colours,
// 1 to 4 a rule of effect_colour.
int bolt_mode();
// Rewrites effect 309's emitter colours for the rule (0 restores the game's).
void effect_colour(int rule);
// The frame hook's section, every 64th frame.
void bolt_colour_frame();

// The colour words changed so far: address, the game's colour, the colour
// last written. When full, no further word is changed.
struct ColourCache {
    static constexpr int kEntries = 32;
    struct Entry {
        uint32_t address, saved, written;
    } entries[kEntries];
    int n;
};
extern ColourCache s_ec;
