/*
 * Turns report lines into test failures unless a live declaration's text begins them. The hook set
 * by the start call and the declarations meet in one locked ledger: a declaration lists itself
 * when built, matching lines mark it, and its destructor fails the test if it is still unmarked.
 */
#include "support/expected_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "runtime/checked_calls.h"

namespace vavodo_test {

namespace {

// Guest threads report too, hence the lock. An undeclared line fails once per
// test: a routine in a loop repeats its report.
struct Ledger {
    std::mutex lock;
    std::vector<ExpectedReport*> expected;
    std::vector<std::string> failed;
};

// Allocated once and not deleted, so a guest thread reporting during exit still finds the lock and
// lists.
Ledger& ledger() {
    static Ledger* s_ledger = new Ledger();
    return *s_ledger;
}

}  // namespace

void reports_checked(const char* line) {
    Ledger& l = ledger();
    std::lock_guard<std::mutex> hold(l.lock);
    bool declared = false;
    for (ExpectedReport* e : l.expected) {
        // The loop goes on after a match: "[ABI] x" marks both a declared "[ABI]" and a declared
        // "[ABI] x".
        if (strncmp(line, e->line_.c_str(), e->line_.size()) == 0) {
            e->came_ = true;
            declared = true;
        }
    }
    if (declared || std::find(l.failed.begin(), l.failed.end(), line) != l.failed.end()) return;
    l.failed.emplace_back(line);
    ADD_FAILURE() << "unexpected report: " << line << "\n(a test that means to cause it declares an ExpectedReport)";
}

ExpectedReport::ExpectedReport(std::string line) : line_(std::move(line)) {
    Ledger& l = ledger();
    std::lock_guard<std::mutex> hold(l.lock);
    l.expected.push_back(this);
}

ExpectedReport::~ExpectedReport() {
    Ledger& l = ledger();
    std::lock_guard<std::mutex> hold(l.lock);
    // The ledger holds bare pointers, so the entry leaves under the lock before the object's
    // members are destroyed.
    l.expected.erase(std::find(l.expected.begin(), l.expected.end(), this));
    if (!came_) ADD_FAILURE() << "expected report did not come: " << line_;
}

void reports_checked_start() {
    {
        Ledger& l = ledger();
        std::lock_guard<std::mutex> hold(l.lock);
        l.failed.clear();
    }
    vavodo_abi_reports_clear();
    __atomic_store_n(&g_vavodo_abi_report, &reports_checked, __ATOMIC_RELEASE);
}

void reports_checked_stop() {
    __atomic_store_n(&g_vavodo_abi_report, nullptr, __ATOMIC_RELEASE);
}

}  // namespace vavodo_test
