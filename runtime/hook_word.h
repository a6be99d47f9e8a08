// The runtime's hook words: function pointers that the modifications set from
// the game thread while the render, audio, timer and USB threads call them.
// Every call site loads a hook once through vavodo_hook_get and calls the
// value it loaded; every store goes through vavodo_hook_set. The release
// store pairs with the acquire load, so a thread that sees the new pointer
// also sees everything the setter wrote before publishing it.
#pragma once

template <class F>
inline F vavodo_hook_get(F& hook) {
    return __atomic_load_n(&hook, __ATOMIC_ACQUIRE);
}

template <class F>
inline void vavodo_hook_set(F& hook, F value) {
    __atomic_store_n(&hook, value, __ATOMIC_RELEASE);
}
