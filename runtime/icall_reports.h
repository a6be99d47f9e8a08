// The reports of indirect calls that reached no routine (a target that does
// not resolve, one that is not code): each thins itself out per target (see
// runtime/miss_tally.h), and their totals are listed at the orderly exit.
#pragma once

// Lists the totals of both reports (what the exit notice does); nothing for
// a report that never ran.
void vavodo_icall_reports_totals();

// Tests only: forgets every count, and that the totals are listed at exit.
void vavodo_icall_reports_reset_for_tests();
