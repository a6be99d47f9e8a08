// Per-player variables. Every per-player static of the co-op and versus code
// lives in one section of the program, `.cps`, which the slot switch
// (coop_slots.h) copies whole when it turns from one extra player to another:
// the live copy is the variable itself, the other players' copies are blocks.
//
//   COOP_PP(int, s_lines, 0);            // file-level or function-local
//   COOP_PP_GLOBAL(uint32_t, coop_p2, 0);  // external linkage; `extern` in a header
//
// The type must be trivially copyable (the section is copied as bytes) and
// the initial value a constant (the pristine copy is taken before anything
// runs). Use the macros only in .cpp files, never in inline functions or
// templates: each variable must have one definition in one place of the
// section (the per-player lint checks this).
#pragma once
#include <type_traits>

#if defined(_WIN32)
// The linker sorts `.cps$a`, `.cps$m`, `.cps$z` into one `.cps` in that order.
#define COOP_PP_SECTION __attribute__((section(".cps$m")))
#else
// A C identifier, so the linker defines __start_cps and __stop_cps.
#define COOP_PP_SECTION __attribute__((section("cps")))
#endif

#define COOP_PP(type, name, ...)                                                           \
    static_assert(std::is_trivially_copyable_v<type>, "per-player variables are copied whole"); \
    COOP_PP_SECTION constinit static type name = __VA_ARGS__

#define COOP_PP_GLOBAL(type, name, ...)                                                    \
    static_assert(std::is_trivially_copyable_v<type>, "per-player variables are copied whole"); \
    COOP_PP_SECTION constinit type name = __VA_ARGS__

// The live per-player bytes: [coop_pp_begin(), coop_pp_end()).
unsigned char* coop_pp_begin();
unsigned char* coop_pp_end();
