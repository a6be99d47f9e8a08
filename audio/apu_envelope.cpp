/*
 * Advances one envelope of a voice by a step per call and returns the gain. State, counter and
 * level live in the voice's descriptor in guest memory; the word and mask arguments select the
 * envelope's fields. State and counter are read once on entry, so a state change takes effect on
 * the next call. Delay, attack, hold and decay follow one another, while sustain lasts until other
 * code changes the state.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/apu.h"

// The arithmetic mixes single and double precision on purpose: the levels
// the game reads back from the descriptor depend on the exact rounding.
float voice_step_envelope(MCPXAPUState* s, uint32_t voice, uint32_t word0, uint32_t word_a, uint32_t release_word,
                          uint32_t level_word, uint32_t counter_mask, uint32_t state_mask) {
    uint32_t v = s->regs[APU_VPVADDR].load(std::memory_order_relaxed);
    uint32_t state = voice_get_mask(s, v, voice, VD_STATE, state_mask);
    uint32_t c = voice_get_mask(s, v, voice, VD_COUNTERS, counter_mask);
    auto advance = [&] { voice_set_mask(s, v, voice, VD_STATE, state_mask, state + 1); };
    auto set_counter = [&](uint32_t x) { voice_set_mask(s, v, voice, VD_COUNTERS, counter_mask, x); };
    auto set_level = [&](uint32_t x) { voice_set_mask(s, v, voice, level_word, 0xFF000000, x); };
    switch (state) {
    case 0:  // off
        set_counter(0);
        set_level(255);
        return 1.0f;
    case 1:  // delay
        set_level(0);
        if (c == 0) {
            advance();
            set_counter(0);
        } else {
            set_counter(c - 1);
        }
        return 0.0f;
    case 2: {  // attack
        // Counts up to r * 16. With r = 10, step 80 gives 80 * 255 / 160 = 127.5: byte 127 is
        // stored and 0.5 returned. With r = 0 the first step is already at full level and moves
        // on.
        uint32_t r = voice_get_mask(s, v, voice, word0, 0xFFF);
        float value = 255.0f;
        if (r != 0 && c <= r * 16) value = static_cast<float>(c * 255) / static_cast<float>(r * 16);
        set_level(static_cast<uint32_t>(value));
        if (c == r * 16) {
            advance();
            set_counter(voice_get_mask(s, v, voice, word_a, 0x00FFF000) * 16);
        } else {
            set_counter(c + 1);
        }
        return value / 255.0f;
    }
    case 3:  // hold
        set_level(255);
        if (c == 0) {
            advance();
            set_counter(voice_get_mask(s, v, voice, word_a, 0xFFF) * 16);
        } else {
            set_counter(c - 1);
        }
        return 1.0f;
    case 4: {  // decay
        uint32_t r = voice_get_mask(s, v, voice, word_a, 0xFFF);
        uint32_t sustain = voice_get_mask(s, v, voice, word_a, 0xFF000000);
        float value = 0.0f;
        if (r != 0) {
            // The counter runs down from r * 16, where the value is 255. At counter 0 the exponent
            // is 65536 and the value about 0.17, under the 0.2 margin, so decay ends before the
            // counter can wrap even when sustain is 0.
            float exponent = static_cast<float>((static_cast<int32_t>(r * 16) - static_cast<int32_t>(c)) * 4096) /
                             static_cast<float>(r);
            value = static_cast<float>(std::pow(0.999888002872467, static_cast<double>(exponent)) * 255.0);
        }
        if (r != 0 && value > static_cast<float>(sustain) + 0.2f && value <= 255.0f) {
            set_counter(c - 1);
            set_level(static_cast<uint32_t>(value));
            return value / 255.0f;
        }
        advance();
        return value / 255.0f;
    }
    case 5: {  // sustain
        uint32_t sustain = voice_get_mask(s, v, voice, word_a, 0xFF000000);
        set_counter(0);
        set_level(sustain);
        return static_cast<float>(sustain) / 255.0f;
    }
    case 6: {  // release
        uint32_t r = voice_get_mask(s, v, voice, release_word, 0xFFF);
        if (r != 0 && c != 0) {
            // Release reads the level byte without writing it, so the curve scales the level at
            // which release began. It falls from 1 to about 0.001.
            float x = 1.0f - static_cast<float>(c) / static_cast<float>(r * 16);
            double curve = x < 0.0f ? 1.0 : std::pow(2.7182817459106445, -6.91 * static_cast<double>(std::min(x, 1.0f)));
            set_counter(c - 1);
            uint32_t level = voice_get_mask(s, v, voice, level_word, 0xFF000000);
            return static_cast<float>(level * curve / 255.0);
        }
        advance();
        return 0.0f;
    }
    case 7:  // force release
        // An envelope with any other counter mask stays silent here without ending the voice.
        if (counter_mask == 0x0000FFFF) voice_off(s, voice);
        return 0.0f;
    default:
        fprintf(stderr, "[APU] Unknown envelope state 0x%x\n", state);
        return 0.0f;
    }
}
