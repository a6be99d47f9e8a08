// The frame data bound of the picture bit reader.
#include "guest/film/film_bits.h"

namespace film {

namespace {
uint32_t s_first = 0, s_end = 0;
}  // namespace

void set_picture_data_bound(uint32_t first, uint32_t end) {
    s_first = first;
    s_end = end;
}

uint32_t picture_word(uint32_t at) {
    if (s_end != 0 && (at < s_first || at > s_end || s_end - at < 4)) {
        VAVODO_LOG_ONCE("[FILM] picture data read past the frame\n");
        return 0;
    }
    return rd32(at);
}

}  // namespace film
