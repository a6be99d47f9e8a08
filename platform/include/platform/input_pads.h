// Host controller libraries loaded at run time: XInput (Windows only) and
// SDL2's game controllers. This layer only finds and opens the libraries,
// each from the one place it may come from, and hands out their functions;
// the records and function types below are those libraries' binary interface.
#pragma once
#include <cstdint>

#include "platform/dynlib.h"

// XInput comes from the Windows system folder only (plat_library_open_system).
// SDL2: on Windows "SDL2.dll" from the program's folder only; on Linux
// "libSDL2-2.0.so.0" through the system's loader (its search path, never the
// current folder). Null when it is absent.
plat_library* plat_pads_open_sdl();

// --- XInput ---------------------------------------------------------------

#pragma pack(push, 1)
struct plat_xinput_state {
    uint32_t packet;
    uint16_t buttons;
    uint8_t lt, rt;
    int16_t lx, ly, rx, ry;
};
struct plat_xinput_vibration {
    uint16_t left, right;
};
#pragma pack(pop)
static_assert(sizeof(plat_xinput_state) == 16 && sizeof(plat_xinput_vibration) == 4);

// 0 when the slot answers (connected).
typedef uint32_t (*plat_xinput_get_state_fn)(uint32_t slot, plat_xinput_state* state);
typedef uint32_t (*plat_xinput_set_state_fn)(uint32_t slot, plat_xinput_vibration* vibration);

// --- SDL2 game controllers -------------------------------------------------

// Opaque SDL objects.
struct plat_sdl_controller;
struct plat_sdl_joystick;

// SDL's game controller types.
enum : int {
    PLAT_SDL_TYPE_UNKNOWN = 0,
    PLAT_SDL_TYPE_XBOX360 = 1,
    PLAT_SDL_TYPE_XBOXONE = 2,
    PLAT_SDL_TYPE_PS3 = 3,
    PLAT_SDL_TYPE_PS4 = 4,
    PLAT_SDL_TYPE_SWITCH_PRO = 5,
    PLAT_SDL_TYPE_VIRTUAL = 6,
    PLAT_SDL_TYPE_PS5 = 7,
};
inline constexpr uint32_t PLAT_SDL_INIT_GAMECONTROLLER = 0x2000;

// The 23 functions the controller layer takes, in the order it takes them.
// SDL_bool is an int; SDL_JoystickID an int32.
struct plat_sdl_api {
    int (*InitSubSystem)(uint32_t flags);
    int (*SetHint)(const char* name, const char* value);
    const char* (*GetError)();
    int (*NumJoysticks)();
    int (*IsGameController)(int index);
    plat_sdl_controller* (*GameControllerOpen)(int index);
    void (*GameControllerClose)(plat_sdl_controller* controller);
    int (*GameControllerGetAttached)(plat_sdl_controller* controller);
    void (*GameControllerUpdate)();
    uint8_t (*GameControllerGetButton)(plat_sdl_controller* controller, int button);
    int16_t (*GameControllerGetAxis)(plat_sdl_controller* controller, int axis);
    int (*GameControllerRumble)(plat_sdl_controller* controller, uint16_t low, uint16_t high, uint32_t duration_ms);
    const char* (*GameControllerName)(plat_sdl_controller* controller);
    int (*GameControllerTypeForIndex)(int index);
    int (*GameControllerGetType)(plat_sdl_controller* controller);
    plat_sdl_joystick* (*GameControllerGetJoystick)(plat_sdl_controller* controller);
    int32_t (*JoystickInstanceID)(plat_sdl_joystick* joystick);
    int32_t (*JoystickGetDeviceInstanceID)(int index);
    int (*JoystickEventState)(int state);
    int (*GameControllerEventState)(int state);
    int (*GameControllerHasRumble)(plat_sdl_controller* controller);
    int (*GameControllerSetLED)(plat_sdl_controller* controller, uint8_t red, uint8_t green, uint8_t blue);
    void (*GameControllerSetPlayerIndex)(plat_sdl_controller* controller, int player);
};
inline constexpr int PLAT_SDL_API_COUNT = 23;
static_assert(sizeof(plat_sdl_api) == PLAT_SDL_API_COUNT * sizeof(void*));

// The exported names of plat_sdl_api's members, in member order.
extern const char* const plat_sdl_api_names[PLAT_SDL_API_COUNT];
