#include "engines/programs/job_worker.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <nlohmann/json.hpp>

namespace ruvo
{
namespace
{

// Every kind of error comes back from a worker as the same error: kind, text and code.
TEST(JobWorkerErrors, EveryKindOfErrorSurvivesTheTrip)
{
    const EngineError errors[] = {
        EngineError::file_not_found("/in/a.pdf"),
        EngineError::not_a_file("/in"),
        EngineError::not_a_folder("/out/a.pdf"),
        EngineError::invalid_options("dpi must be between 72 and 600"),
        EngineError::unsupported("could not read page 2 of the PDF"),
        EngineError::cancelled(),
        EngineError::io(ENOSPC),
        EngineError::io_text("the disk went away"),
        EngineError::message("the PDF is damaged (page 3 could not be edited)"),
    };
    for (const EngineError& error : errors) {
        const nlohmann::json sent = nlohmann::json::parse(engine_error_json(error).dump());
        const EngineError back = engine_error_from_json(sent);
        EXPECT_EQ(back.kind(), error.kind()) << error.what();
        EXPECT_STREQ(back.what(), error.what());
        EXPECT_EQ(back.os_code(), error.os_code()) << error.what();
    }
    EXPECT_STREQ(engine_error_from_json(nlohmann::json("odd")).what(), "\"odd\"");
}

} // namespace
} // namespace ruvo
