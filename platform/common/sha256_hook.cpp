/*
 * Keeps one replaceable hook in an atomic; with none set, the answer is true.
 */
#include "sha256_hook.h"

#include <atomic>

#include "platform/sha256_hash.h"

static std::atomic<bool (*)()> s_hook{nullptr};

void plat_sha256_set_hook(bool (*hook)()) {
    s_hook.store(hook);
}

bool sha256_hook_allows() {
    auto hook = s_hook.load();
    return !hook || hook();
}
