// An abort while a test program's standard error goes elsewhere is heard
// on the standard error the program started with.
#pragma once

namespace vavodo_test {

// Keeps the program's standard error and handles its aborts (once, first
// thing in main).
void report_aborts();

}  // namespace vavodo_test
