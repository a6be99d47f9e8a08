// The desktop as the input layer sees it: the system's asynchronous key state,
// which window is in front, and whether the program runs on Wine. Key codes
// are Windows virtual-key codes everywhere (the mouse buttons included).
#pragma once
#include <cstdint>

// 1 while the key or mouse button `code` is held by the system's asynchronous
// key state, else 0 (also for codes of 256 and more).
int plat_async_key_down(uint32_t code);

// The window in front (0 when none); *ours = 1 when it belongs to this process.
uintptr_t plat_foreground_window(int* ours);

// 1 when the program runs on Wine (its ntdll exports wine_get_version).
int plat_is_wine();

// Headless hosts (no desktop): the keyboard and the front window are what a
// desktop back-end or a test reports here. Where the system keeps that state
// itself (Windows) these do nothing.
void plat_async_key_set(uint32_t code, int down);
void plat_foreground_set(uintptr_t window, int ours);
