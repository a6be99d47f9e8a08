// The path redirect chain: the kernel's redirect hook (xbox_path_redirect)
// answers through redirect_all, which asks its first member (the extra
// heroes' redirect), then the versus music swap, then the language pack's
// translated copies (mods/menus/lang_files.cpp).
#pragma once

#include "kernel/path_mapping.h"

// The chain's answer for a console path: a UTF-8 host path, or null to decline.
const char* redirect_all(const char* console_path);

// Hook words (read with vavodo_hook_get). The first member: the extra heroes'
// hook word mk_heroes_redirect, which its owner makes known here at start-up
// (null: no member yet).
extern xbox_path_redirect_fn* redirect_all_first;
// Asked before the members: non-zero while the calling thread translates a
// path with the redirect off (null: never).
extern int (*redirect_all_off)();
