/*
 * Pins down the text forms of a job: how an id is parsed, how a job and its status are written as
 * JSON, and how kinds map to names and back. The expected JSON is compared as whole strings, so
 * field order and number formatting count as much as the values. Secret options are checked on
 * both sides: absent from the JSON, still present in the job.
 */
#include "jobs/job.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ruvo
{
namespace
{

// Whatever form is accepted, the result is the same lower-case text with hyphens, so ids can be
// compared as plain strings afterwards. The refused texts are each a small step from a valid one:
// a digit short, an underscore for a hyphen, a "g", a missing closing brace, and the URN prefix
// before the form without hyphens.
TEST(JobId, AcceptsTheFourFormsInEitherCaseAndNothingElse)
{
    const std::string id = "0b7f5a3c-1d2e-4f60-8a9b-0c1d2e3f4a5b";
    struct Case {
        std::string text;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {id, id},
        {"0B7F5A3C-1D2E-4F60-8A9B-0C1D2E3F4A5B", id},
        {"0b7f5a3c1d2e4f608a9b0c1d2e3f4a5b", id},
        {"{0b7f5a3c-1d2e-4f60-8a9b-0c1d2e3f4a5b}", id},
        {"URN:UUID:0b7f5a3c-1d2e-4f60-8a9b-0c1d2e3f4a5b", id},
        {"urn:uuid:0b7f5a3c-1d2e-4f60-8a9b-0c1d2e3f4a5b", id},
        {"", std::nullopt},
        {"0b7f5a3c-1d2e-4f60-8a9b-0c1d2e3f4a5", std::nullopt},
        {"0b7f5a3c-1d2e-4f60-8a9b_0c1d2e3f4a5b", std::nullopt},
        {"0b7f5a3c-1d2e-4f60-8a9b-0c1d2e3f4a5g", std::nullopt},
        {"{0b7f5a3c-1d2e-4f60-8a9b-0c1d2e3f4a5b", std::nullopt},
        {"urn:uuid:0b7f5a3c1d2e4f608a9b0c1d2e3f4a5b", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_job_id(c.text), c.expected) << c.text;
}

TEST(JobJson, FractionsAreWrittenAsTheShortestTextOfTheFloat)
{
    EXPECT_EQ(float_json(0.1F).dump(), "0.1");
    EXPECT_EQ(float_json(0.0F).dump(), "0.0");
    EXPECT_EQ(float_json(1.0F).dump(), "1.0");
    // Widened to a double, this float would print as 0.3333333432674408; eight digits are enough
    // to read the same float back.
    EXPECT_EQ(float_json(1.0F / 3.0F).dump(), "0.33333334");
    // JSON has no NaN, so it is written as null.
    EXPECT_EQ(float_json(std::nanf("")).dump(), "null");
}

TEST(JobJson, FieldsInOrderAndOptionsWithSortedKeys)
{
    // The options are given with "z" first and come out with "a" first, at the nested level too,
    // while the job's own fields keep a fixed order that is not alphabetical.
    Job job{"id-1",
            JobKind::Pdf,
            {"/in/a.pdf"},
            "/out",
            nlohmann::json::parse(R"({"z":1,"a":{"y":2,"b":3}})"),
            job_status::Failed{"Cancelled"}};
    EXPECT_EQ(job_json(job).dump(),
              R"({"id":"id-1","tool":"pdf","inputs":["/in/a.pdf"],"outputDir":"/out",)"
              R"("options":{"a":{"b":3,"y":2},"z":1},"status":{"state":"failed","error":"Cancelled"}})");
    EXPECT_EQ(status_json(job_status::Done{{"/o/x.pdf"}}).dump(), R"({"state":"done","outputs":["/o/x.pdf"]})");
    EXPECT_EQ(status_json(job_status::Queued{}).dump(), R"({"state":"queued"})");
}

TEST(JobJson, SecretOptionsAreLeftOutOfTheListedOptionsButKeptForTheRun)
{
    struct Case {
        const char* options;
        const char* shown;
    };
    // Secrets are matched by top-level key: an empty password is dropped as well, while the word
    // "password" as a nested value stays. Null options have no keys and pass through unchanged.
    const std::vector<Case> cases{
        {R"({"op":"protect","password":"s3cret"})", R"({"op":"protect"})"},
        {R"({"op":"unlock","password":""})", R"({"op":"unlock"})"},
        {R"({"op":"merge"})", R"({"op":"merge"})"},
        {R"({"op":"stamp","spec":{"watermark":{"text":"password"}}})",
         R"({"op":"stamp","spec":{"watermark":{"text":"password"}}})"},
        {"null", "null"},
    };
    for (const auto& c : cases) {
        const Job job{
            "id-1", JobKind::Pdf, {"/in/a.pdf"}, "/out", nlohmann::json::parse(c.options), job_status::Queued{}, 0,
            1,      {"password"}};
        EXPECT_EQ(job_json(job)["options"].dump(), c.shown) << c.options;
        // Writing the JSON must not strip the job itself, because the runner reads its password
        // from these options.
        EXPECT_EQ(job.options, nlohmann::json::parse(c.options));
    }
}

TEST(JobKindNames, RoundTripExactlyInLowerCase)
{
    // Walks the table of kinds itself, so a kind added there is covered without a change here.
    for (const JobKindRow& row : job_kinds)
        EXPECT_EQ(job_kind_from_name(job_kind_name(row.kind)), row.kind);
    EXPECT_FALSE(job_kind_from_name("PDF"));
    EXPECT_FALSE(job_kind_from_name("pdf "));
}

} // namespace
} // namespace ruvo
