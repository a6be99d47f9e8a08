// The host movie player: plays one movie file at a time in a window of its
// own, on a detached thread of its own, decoded by the movie decoder and
// shown through the movie device. The game is neither paused nor told
// anything; the kernel polls whether a movie still plays.
#pragma once
#include <cstddef>
#include <cstdint>

// Starts the movie at `path` (UTF-8) and returns 0 at once; -1 when the path
// is null, empty or longer than the player can hold, when a movie plays
// already (that one plays on), or when the thread cannot be started.
int xbox_VideoPlayFile(const char* path);
// 1 from a successful xbox_VideoPlayFile until the movie thread has torn
// everything down, else 0.
int xbox_VideoIsPlaying();

// The movie window's message handler: a close (or the window's end) asks the
// movie to stop; the window itself stays until the thread ends.
bool vp_wndproc(uint32_t msg, uintptr_t wparam, intptr_t lparam, intptr_t* result);

// The kernel reaches the player through hooks (it does not link it): the
// program sets them at start-up.
void movie_install();

// The longest path the player keeps, in bytes of UTF-8 (519 characters of
// the kernel's host paths take at most 1557).
inline constexpr size_t kVideoPathBytes = 2047;

// How the player reaches the host: the thread start, its window, the
// thread's message pump (true when a quit request was taken), and the 1 ms
// sleep. Tests put fakes in; null members use the real ones.
struct video_player_host {
    bool (*start_thread)(void (*body)());
    uintptr_t (*create_window)();
    void (*destroy_window)(uintptr_t window);
    bool (*pump)();
    void (*sleep_ms)(uint32_t ms);
};
void video_player_set_host_for_tests(const video_player_host* host);
