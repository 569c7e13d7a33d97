// Drives the ruvo-harness program through its standard input and output.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

#include "platform/child_process.h"
#include "platform/fake_home.h"
#include "platform/folders.h"

#include "support/waits.h"

namespace ruvo
{
namespace
{

// What one run of the harness gave, with its output lines in the order they were written. The
// tests judge order by comparing positions. A line that is not found has the position
// lines.size(), so "less than the end" also proves that it exists.
struct HarnessRun {
    int exit_code = -1;
    std::vector<nlohmann::json> lines;

    // The position of the reply to the request with this id, or of the event line.
    std::ptrdiff_t reply_at(int id) const
    {
        // Events have no "id" at the top level, and reading a missing key of a const JSON object
        // is undefined, so contains() must come first.
        return std::find_if(lines.begin(), lines.end(),
                            [&](const auto& line) { return line.contains("id") && line["id"] == id; }) -
               lines.begin();
    }
    // Throws std::out_of_range when the request got no reply, as the position is then one past the
    // last line.
    const nlohmann::json& reply(int id) const { return lines.at(static_cast<std::size_t>(reply_at(id))); }
    // Finds the first status event with which the job entered the given state, or lines.size() if
    // there is none.
    std::ptrdiff_t event_at(const std::string& job, const std::string& state) const
    {
        return std::find_if(lines.begin(), lines.end(),
                            [&](const auto& line) {
                                // Replies have no "event" key; value() gives "" for them, and the
                                // payload is then not touched.
                                return line.value("event", "") == "job://status" && line["payload"]["id"] == job &&
                                       line["payload"]["status"]["state"] == state;
                            }) -
               lines.begin();
    }
};

// Runs the harness in one go: all requests are written before it starts, so none of them can use
// an id from an earlier reply.
class HarnessTest : public ::testing::Test
{
  protected:
    // Feeds the requests as the whole standard input and collects every output line.
    HarnessRun run(const std::vector<std::string>& requests, const std::vector<std::string>& options = {})
    {
        std::string input;
        for (const auto& request : requests)
            input += request + "\n";
        const auto input_file = home.dir().write("requests.jsonl", input);
        // Expects the harness program in the same folder as the test program.
        const auto harness = executable_path()->parent_path() / "ruvo-harness";

        // The runner gives children no standard input; a shell redirects the file to it.
        ChildCommand command{"/bin/sh",
                             {"-c", "input=$1; shift; exec \"$@\" < \"$input\"", "sh", input_file.string(),
                              harness.string(), "--stdio"}};
        // The shell receives "sh" as $0 and the file as $1; after the shift, "$@" is the harness
        // with --stdio and these options. Because of exec, the exit code is the harness's own.
        command.args.insert(command.args.end(), options.begin(), options.end());
        ChildRunOptions limits;
        // Keeps a harness that never exits from blocking the whole suite.
        limits.time_limit = testing::kJobLimit;
        const auto result = run_child(command, limits);

        HarnessRun out;
        out.exit_code = result.exit_code;
        std::size_t start = 0;
        while (start < result.stdout_bytes.size()) {
            const std::size_t end = result.stdout_bytes.find('\n', start);
            // Throws on a line that is not JSON, so stray text on standard output fails the test.
            out.lines.push_back(nlohmann::json::parse(result.stdout_bytes.substr(start, end - start)));
            // The last line may lack its newline; it has been parsed by now, and going on would
            // wrap start round to 0.
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return out;
    }

    testing::FakeHome home;
};

// Sends wrong requests, one slow task and one quick command together. The exact error texts are
// part of what callers see, so a changed wording fails here.
TEST_F(HarnessTest, AnswersInTheShellsWordsAndASlowTaskDoesNotDelayAnInlineCommand)
{
    const auto out = run(
        {
            R"({"id":1,"cmd":"file_size"})",
            R"({"id":2,"cmd":"list_Jobs","args":{}})",
            R"({"id":3,"cmd":"expand_inputs","args":{"paths":[],"recursive":"true"}})",
            R"({"id":4,"cmd":"harness_sleep","args":{"ms":400}})",
            R"({"id":5,"cmd":"list_jobs","args":{}})",
            R"(not json)",
        },
        {"--stand-ins"});
    EXPECT_EQ(out.exit_code, 0);
    EXPECT_EQ(out.reply(1)["error"],
              "invalid args `path` for command `file_size`: command file_size missing required key path");
    EXPECT_EQ(out.reply(2)["error"], "Command list_Jobs not found");
    EXPECT_EQ(out.reply(3)["error"], "invalid args `recursive` for command `expand_inputs`: invalid type: string "
                                     "\"true\", expected a boolean");
    // Answered with an empty list although request 4 is still sleeping: a task is not a job.
    EXPECT_EQ(out.reply(5)["result"], nlohmann::json::array());
    EXPECT_LT(out.reply_at(5), out.reply_at(4)); // answered at the end of the input
    // The input ended long before the 400 ms were over, so the harness waited for the task before
    // it exited.
    EXPECT_EQ(out.reply(4)["ok"], true);
    // One line for each of the six requests, the one that is not JSON included, and no events.
    EXPECT_EQ(out.lines.size(), 6U);
}

// With one parallel job, the second may start only when the first is done, which makes the order
// of events certain enough to check.
TEST_F(HarnessTest, RunsJobsToTheirEndBeforeItExits)
{
    const auto a = home.dir().write("in/a.txt", "a").string();
    const auto b = home.dir().write("in/b.txt", "b").string();
    const auto out_dir = (home.path() / "out").string();
    // The paths go into the JSON text as they are, so they must hold no quotes or backslashes.
    const std::string enqueue = R"({"id":2,"cmd":"enqueue_jobs","args":{"tool":"compress","inputs":[")" + a + R"(",")" +
                                b + R"("],"options":{"ms":100},"outputDir":")" + out_dir + R"("}})";
    const auto out = run(
        {
            R"({"id":1,"cmd":"set_app_prefs","args":{"prefs":{"parallelJobs":1}}})",
            enqueue,
            R"({"id":3,"cmd":"enqueue_jobs","args":{"tool":"recorder","inputs":[],"options":{},"outputDir":")" +
                out_dir + R"("}})",
        },
        {"--stand-in-engine", "compress"});
    EXPECT_EQ(out.exit_code, 0);
    EXPECT_EQ(out.reply(3)["error"], "Invalid options: missing field `segments`");
    const auto ids = out.reply(2)["result"];
    ASSERT_EQ(ids.size(), 2U);
    const std::string first = ids[0];
    const std::string second = ids[1];
    const auto end = static_cast<std::ptrdiff_t>(out.lines.size());
    EXPECT_LT(out.event_at(first, "running"), out.event_at(first, "done"));
    // Also proves that the first job ended: a missing "done" would have the end position, which is
    // less than no other.
    EXPECT_LT(out.event_at(first, "done"), out.event_at(second, "running"));
    EXPECT_LT(out.event_at(second, "done"), end);
    // The preferences from request 1 were written to disk.
    EXPECT_TRUE(std::filesystem::is_regular_file(home.config() / "com.ruvotools.docs" / "app.json"));
}

// A client that drops the events of ids it does not know yet must still hear of every
// job: the reply naming a job comes before the job's first event, even when the job
// has failed before the reply could be written.
TEST_F(HarnessTest, EveryReplyToEnqueueJobsComesBeforeTheFirstEventOfItsJob)
{
    const auto input = home.dir().write("in/a.txt", "a").string();
    const nlohmann::json args{{"tool", "compress"},
                              {"inputs", {input}},
                              {"options", {{"fail", "fails at once"}}},
                              {"outputDir", home.path().string()}};
    // A wrong order would show up only now and then, so the race is given a thousand chances.
    constexpr int enqueues = 1000;
    std::vector<std::string> requests;
    for (int id = 1; id <= enqueues; ++id)
        requests.push_back(nlohmann::json{{"id", id}, {"cmd", "enqueue_jobs"}, {"args", args}}.dump());
    const auto out = run(requests, {"--stand-in-engine", "compress"});
    EXPECT_EQ(out.exit_code, 0);

    // Holds the job ids named by replies so far, filled while the lines are read in order.
    std::map<std::string, std::ptrdiff_t> named_at;
    std::size_t early = 0, failed = 0;
    for (std::size_t at = 0; at < out.lines.size(); ++at) {
        const auto& line = out.lines[at];
        if (line.contains("id")) {
            ASSERT_EQ(line["ok"], true) << line;
            named_at.emplace(line["result"].at(0).get<std::string>(), static_cast<std::ptrdiff_t>(at));
        } else if (const auto& payload = line["payload"]; payload.contains("id")) {
            // An id not in the map at this point belongs to an event written before its reply.
            if (named_at.count(payload["id"].get<std::string>()) == 0) ++early;
            if (payload.contains("status") && payload["status"]["state"] == "failed") ++failed;
        }
    }
    // Equal ids would fall together in the map, so this also shows that all ids differ.
    EXPECT_EQ(named_at.size(), static_cast<std::size_t>(enqueues));
    EXPECT_EQ(early, 0U) << "events of jobs whose ids were not answered yet";
    // One failed event for each job: none was lost and none was sent twice.
    EXPECT_EQ(failed, static_cast<std::size_t>(enqueues));
}

// Gives empty arrays inside each other: depth 2 is "[[]]". There are no spaces, so the text can be
// compared directly with dump().
std::string nested_options(std::size_t depth)
{
    return std::string(depth, '[') + std::string(depth, ']');
}

// JSON nested deeper than any honest message is refused as it is read, with a clear
// answer, and the harness goes on: before, such a line or the next list_jobs over such
// options overflowed the stack.
TEST_F(HarnessTest, RefusesDeeplyNestedRequestsAndGoesOn)
{
    const auto input = home.dir().write("in/a.txt", "a").string();
    // Wraps the options in three objects (the request, args and options), so a depth of 40 makes
    // 43 levels, within the limit of 64, while 10,000 is far beyond it.
    const auto enqueue = [&](int id, const std::string& options) {
        return R"({"id":)" + std::to_string(id) + R"(,"cmd":"enqueue_jobs","args":{"tool":"compress","inputs":[")" +
               input + R"("],"outputDir":")" + home.path().string() + R"(","options":{"deep":)" + options + "}}}";
    };
    const auto out = run(
        {
            R"({"id":1,"cmd":"list_jobs","args":{"a":)" + nested_options(100'000) + "}}",
            enqueue(2, nested_options(10'000)),
            enqueue(3, nested_options(40)),
            R"({"id":4,"cmd":"list_jobs","args":{}})",
        },
        {"--stand-in-engine", "compress"});
    EXPECT_EQ(out.exit_code, 0);
    // The id is null because the line is refused while being read, before any id is taken from it.
    const nlohmann::json refused{
        {"id", nullptr}, {"ok", false}, {"error", "JSON nested deeper than 64 levels is refused"}};
    // Stops here if lines are missing, as the next checks index the list directly.
    ASSERT_GE(out.lines.size(), 2U);
    EXPECT_EQ(out.lines[0], refused);
    EXPECT_EQ(out.lines[1], refused);
    // Within the limit, the options are kept and listed as they came.
    ASSERT_EQ(out.reply(3)["ok"], true) << out.reply(3);
    // Of the two enqueue requests only the third line's was accepted, so one job is listed.
    const auto listed = out.reply(4)["result"];
    ASSERT_EQ(listed.size(), 1U);
    EXPECT_EQ(listed[0]["options"]["deep"].dump(), nested_options(40));
}

} // namespace
} // namespace ruvo
