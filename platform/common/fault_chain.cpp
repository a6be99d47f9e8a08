#include "fault_chain.h"

#include <atomic>
#include <mutex>

struct plat_fault_registration {
    plat_fault_handler handler;
};

// The chain is a list of immutable nodes: a fault handler walks it without a
// lock while a writer publishes a new list. Nodes and registrations taken out
// are kept (never freed), since a fault on another thread may still be
// walking them; they are a few bytes per add or remove.
struct chain_node {
    plat_fault_registration* reg;
    chain_node* next;
    chain_node* retired_next;
};

static std::atomic<chain_node*> s_head;
static std::atomic<plat_fault_handler> s_unhandled;
static std::mutex s_chain_lock;
static chain_node* s_retired;

static void retire(chain_node* n) {
    n->retired_next = s_retired;
    s_retired = n;
}

plat_fault_registration* plat_fault_add_first(plat_fault_handler handler) {
    if (!handler) return nullptr;
    std::lock_guard<std::mutex> lock(s_chain_lock);
    if (!fault_install_locked()) return nullptr;
    auto* reg = new plat_fault_registration{handler};
    auto* node = new chain_node{reg, s_head.load(std::memory_order_relaxed), nullptr};
    s_head.store(node, std::memory_order_release);
    return reg;
}

void plat_fault_remove(plat_fault_registration* registration) {
    if (!registration) return;
    std::lock_guard<std::mutex> lock(s_chain_lock);
    chain_node* old_head = s_head.load(std::memory_order_relaxed);
    bool found = false;
    for (chain_node* n = old_head; n; n = n->next) found |= n->reg == registration;
    if (!found) return;
    // Copy the list without the registration, keeping the order, then publish.
    chain_node* first = nullptr;
    chain_node** tail = &first;
    for (chain_node* n = old_head; n; n = n->next) {
        if (n->reg == registration) continue;
        *tail = new chain_node{n->reg, nullptr, nullptr};
        tail = &(*tail)->next;
    }
    s_head.store(first, std::memory_order_release);
    for (chain_node* n = old_head; n; n = n->next) retire(n);
}

void plat_fault_set_unhandled(plat_fault_handler handler) {
    std::lock_guard<std::mutex> lock(s_chain_lock);
    if (handler && !fault_install_unhandled_locked()) return;
    s_unhandled.store(handler, std::memory_order_release);
}

bool fault_chain_empty() {
    return s_head.load(std::memory_order_acquire) == nullptr;
}

bool fault_run_chain(plat_fault* f) {
    for (chain_node* n = s_head.load(std::memory_order_acquire); n; n = n->next)
        if (n->reg->handler(f) == PLAT_FAULT_CONTINUE_EXECUTION) return true;
    return false;
}

bool fault_has_unhandled() {
    return s_unhandled.load(std::memory_order_acquire) != nullptr;
}

bool fault_run_unhandled(plat_fault* f) {
    plat_fault_handler last = s_unhandled.load(std::memory_order_acquire);
    return last && last(f) == PLAT_FAULT_CONTINUE_EXECUTION;
}
