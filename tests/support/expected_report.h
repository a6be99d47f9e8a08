// The call gate's reports in translated-code tests: an ABI mismatch
// ("[ABI] ..."), an indirect call or jump that reached no routine
// ("[ICALL] ..."), a kernel slot with no bridge ("[KERNEL] ..."). While a
// GuestCodeTest runs, each one fails the test unless an ExpectedReport in
// force declares it, whichever thread made it and whether or not the test
// captures standard error.
#pragma once
#include <string>

namespace vavodo_test {

// Declares, for its lifetime, a report the test means to cause: any line that
// begins with `line` passes. The test fails if none came by the end of the
// scope.
class ExpectedReport {
public:
    explicit ExpectedReport(std::string line);
    ~ExpectedReport();
    ExpectedReport(const ExpectedReport&) = delete;
    ExpectedReport& operator=(const ExpectedReport&) = delete;

private:
    friend void reports_checked(const char* line);
    std::string line_;
    bool came_ = false;
};

// For the fixture: from now on every report goes through the checks above
// (and the undeclared lines failed so far are forgotten); until stopped.
void reports_checked_start();
void reports_checked_stop();

}  // namespace vavodo_test
