// The extra heroes' file-open redirect: a guest path in, the host path that
// serves it out (null: the game's own file).
#pragma once

const char* heroes_redirect(const char* path);
