// The path redirect chain for the tests of the readers of the game's own
// files (which translate their paths with the chain off on their thread).
#pragma once
#include "kernel/path_mapping.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/menus/redirect_chain.h"
#include "runtime/hook_word.h"

namespace vavodo_test {

// The path redirect chain as start-up leaves it, its first member (the
// heroes' hook word) answering through `member`; the three words put back
// at the end of the scope.
class RedirectChain {
public:
    explicit RedirectChain(xbox_path_redirect_fn member)
        : hook_(vavodo_hook_get(xbox_path_redirect)), first_(vavodo_hook_get(redirect_all_first)),
          member_(vavodo_hook_get(mk_heroes_redirect)) {
        vavodo_hook_set(mk_heroes_redirect, member);
        vavodo_hook_set(redirect_all_first, &mk_heroes_redirect);
        vavodo_hook_set(xbox_path_redirect, &redirect_all);
    }
    ~RedirectChain() {
        vavodo_hook_set(xbox_path_redirect, hook_);
        vavodo_hook_set(redirect_all_first, first_);
        vavodo_hook_set(mk_heroes_redirect, member_);
    }
    RedirectChain(const RedirectChain&) = delete;
    RedirectChain& operator=(const RedirectChain&) = delete;

private:
    xbox_path_redirect_fn hook_;
    xbox_path_redirect_fn* first_;
    xbox_path_redirect_fn member_;
};

}  // namespace vavodo_test
