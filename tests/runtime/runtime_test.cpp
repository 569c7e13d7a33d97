/*
 * Checks that run_blocking runs its work on another thread, yet hands the result or the exception
 * to the caller as a plain call would.
 */
#include "runtime/runtime.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "core/error.h"

namespace ruvo
{
namespace
{

TEST(RunBlocking, AnswersTheResultOrRethrowsTheFailureOnTheCaller)
{
    const auto caller = std::this_thread::get_id();
    EXPECT_NE(run_blocking([] { return std::this_thread::get_id(); }), caller);
    EXPECT_EQ(run_blocking([] { return 42; }), 42);
    try {
        run_blocking([]() -> int { throw EngineError::message("could not open the PDF: damaged"); });
        // Reached only if run_blocking returns although its work threw.
        ADD_FAILURE();
    } catch (const EngineError& error) {
        EXPECT_STREQ(error.what(), "could not open the PDF: damaged");
    }
}

} // namespace
} // namespace ruvo
