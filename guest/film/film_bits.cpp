// The data bound of the film's bit reader: a picture's or a sound packet's.
#include "guest/film/film_bits.h"

namespace film {

namespace {
uint32_t s_first = 0, s_end = 0;
bool s_sound = false;  // the bound holds a sound packet
}  // namespace

void set_picture_data_bound(uint32_t first, uint32_t end) {
    s_first = first;
    s_end = end;
    s_sound = false;
}

void set_sound_data_bound(uint32_t first, uint32_t end) {
    set_picture_data_bound(first, end);
    s_sound = end != 0;
}

uint32_t picture_word(uint32_t at) {
    if (s_end != 0 && (at < s_first || at > s_end || s_end - at < 4)) {
        if (s_sound)
            VAVODO_LOG_ONCE("[FILM] sound data read past the packet\n");
        else
            VAVODO_LOG_ONCE("[FILM] picture data read past the frame\n");
        return 0;
    }
    return rd32(at);
}

}  // namespace film
