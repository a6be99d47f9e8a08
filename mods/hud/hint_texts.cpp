// The hint texts rewritten to key names.
#include "mods/hud/hint_texts.h"

std::atomic<int32_t> s_kb_txt_state{-1};  // not per player: the render thread's rewrite mode
std::atomic<int32_t> s_kb_txt_n{0};       // not per player: places known
std::atomic<int32_t> s_kb_load_seen{0};   // not per player: shared with the texture observer

void kb_txt_apply(int mode) { (void)mode; }

void hint_texts_reset_for_tests() {
    s_kb_txt_state.store(-1, std::memory_order_relaxed);
    s_kb_txt_n.store(0, std::memory_order_relaxed);
    s_kb_load_seen.store(0, std::memory_order_relaxed);
}
