#pragma once
// The program in a process of its own, put together by the same hooks as its entry,
// with one request sent to its enqueue_jobs command the way the page sends it: for
// tests of what the process leaves behind when it ends.

#include <string>

namespace ruvo::testing
{

// Runs the program until it quits, after enqueueing `request` (the JSON arguments of
// enqueue_jobs) once its states exist; answers the process's exit code.
int run_program_with_job(const char* self, const std::string& request);

} // namespace ruvo::testing
