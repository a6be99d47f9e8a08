// The extra heroes' shared file pieces: the level pack's resource lookup,
// whole-file reads, the game's own host file of a console path (the path
// redirect off for that one translation), folders of a path, a suffix test,
// the hero cache and the hash of everything outside the game files that
// shapes a build. Game thread.
#pragma once
#include <cstddef>
#include <cstdint>

// The level pack: format byte at +0, the table offset T at +4, resources
// from +8, at T the entry count N and N entries {type, offset, key}.
constexpr uint32_t kPackFormat = 9;
constexpr uint32_t kPackEntryBytes = 12;

// The resource (type, key) of a pack of `length` bytes, the last matching
// entry of a usable table (length >= T + 4, N >= 1, T + 4 + 12 N <= length);
// a negative type matches any type. 1 with its data offset, its end (the
// next higher offset of any entry, else T) and the entry's type stored;
// 0 with the outputs untouched. An end not above the offset is an empty
// resource.
int res_find(const uint8_t* pack, uint64_t length, uint32_t key, int32_t type, uint32_t* offset, uint32_t* end,
             int32_t* type_found);

// The host file whole in a C-heap buffer of length + 1 bytes (the spare
// byte unwritten), the length stored; null when it cannot be opened, read
// whole or held (sizes of 2 GiB and more). The caller frees the buffer.
uint8_t* read_all(const char* path, uint64_t* length);
// The largest size read_all takes (tests lower it to reach the bound).
constexpr uint64_t kReadAllMax = 0x7FFFFFFFull;
extern uint64_t g_read_all_max;

// The game's own host file of a console path, never a redirected one, as
// UTF-8 in `out` (at most `out_size` bytes): 1, or 0 when the path cannot
// be translated or the result does not fit (nothing written). The two names
// are one operation: the heroes' redirect and builder ask mk_host_path, the
// versus sounds and credits songs host_path.
int mk_host_path(const char* console_path, char* out, size_t out_size);
int host_path(const char* console_path, char* out, size_t out_size);
// 1 while this thread translates a path with the redirect off: the path
// redirect chain then declines (other threads keep the redirect).
int pack_redirect_off();

// Creates the folders of a file path (not its last component), from its
// second character on; results ignored. At most 600 characters.
void mkdirs(const char* path);
// 1 when `text` ends with `suffix` without regard to case; 0 otherwise (a
// suffix longer than the text included).
int ends_with(const char* text, const char* suffix);
// 1 when the two texts are equal, or `text` begins with `prefix`, without
// regard to (ASCII) case; 0 otherwise.
int nocase_equal(const char* a, const char* b);
int nocase_begins(const char* text, const char* prefix);

// Paths of this file.
constexpr int kPackPathChars = 600;

struct build_src;

// The hero cache: "<program>/heroes/<dir>/<file>", built first from the
// game's own file of `console_path` and `count` (at most 88) sources when it
// does not exist; an existing file is used as it is. The build is written
// under a temporary name beside it and moved into place, so a build cut
// short leaves no cache file. The path (valid until the next call), or null
// when it neither exists nor can be built. Not reentrant.
const char* cached(const char* dir, const char* console_path, const char* file, const build_src* sources, int count);

// A hash of everything outside the game files that shapes a build of skin
// 0 to 6 (its animation switches, its clip files "heroes/<key>/anim_<n>.bin",
// its HUD ammo picture and the builder's switches), so that a change leads
// to a new cache folder; 0 for any other skin.
uint32_t anims_hash(int skin);
