/*
 * Drives the job queue with fake engines whose runners block at named gates, so a test decides
 * when a job ends and can look at the queue while others wait. The queue reports through an event
 * sink that records lines; tests wait for a line, open a gate, then check the order of events, the
 * listed states and the files left behind. Runners work on other threads, so the recorder and the
 * gates each guard their state with one mutex and wake waiters on each change. Tests must let
 * their runners return before the objects those runners use are destroyed.
 */
#include "jobs/queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>

#include "core/error.h"
#include "support/error_text.h"
#include "support/scratch_dir.h"
#include "support/waits.h"

namespace ruvo
{
namespace
{

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// Every event, as "{id} {state}" for a status and "{id} progress {p}" for progress.
class EventRecorder final : public EventSink
{
  public:
    // The line is built before the lock is taken, so the mutex covers just the append. Events can
    // come from several threads, and their order in the list is the order in which they got the
    // lock.
    void emit(std::string_view event, const nlohmann::ordered_json& payload) override
    {
        std::string line = payload.at("id").get<std::string>();
        if (event == "job://status") {
            line += " " + payload.at("status").at("state").get<std::string>();
        } else {
            line += " progress " + payload.at("progress").dump();
        }
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
        changed_.notify_all();
    }
    void emit_to(std::string_view, std::string_view, const nlohmann::ordered_json&) override {}

    std::vector<std::string> lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // The events of one job, without its id.
    std::vector<std::string> of(const std::string& id) const
    {
        std::vector<std::string> out;
        for (const auto& line : lines()) {
            if (line.rfind(id + " ", 0) == 0) out.push_back(line.substr(id.size() + 1));
        }
        return out;
    }
    // Searches the whole history, so an event that arrived before the call counts too and nothing
    // is missed between an action and the wait. It returns as soon as the line is there and gives
    // false when the time runs out.
    bool saw(const std::string& line, std::chrono::milliseconds within = testing::kEventLimit) const
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, within,
                                 [&] { return std::find(lines_.begin(), lines_.end(), line) != lines_.end(); });
    }
    // A line that never came gives the size of the list, an index past the end. In a "comes
    // before" check a missing first event therefore fails rather than passing by accident.
    std::ptrdiff_t index_of(const std::string& line) const
    {
        const auto all = lines();
        return std::find(all.begin(), all.end(), line) - all.begin();
    }

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> lines_;
};

// Runners wait at a gate named after their input file until the test opens it.
class Gates
{
  public:
    void open(const std::string& name)
    {
        // All waiters are woken because they wait for different things on one condition variable:
        // runners for their gates, the test for a running count. Waking a single one could pick a
        // waiter whose condition is still false.
        std::lock_guard lock(mutex_);
        open_.insert(name);
        changed_.notify_all();
    }
    void open_all()
    {
        std::lock_guard lock(mutex_);
        all_open_ = true;
        changed_.notify_all();
    }
    // False when the stop came first.
    bool pass(const std::string& name, std::stop_token stop)
    {
        std::unique_lock lock(mutex_);
        // The stop token is part of the wait, so a cancel wakes the runner without anyone opening
        // its gate. An empty token can't be stopped, and a runner waiting with one stays here
        // until the gate opens. A gate that is already open gives true even after a stop.
        return changed_.wait(lock, stop, [&] { return all_open_ || open_.count(name) != 0; });
    }
    void enter()
    {
        std::lock_guard lock(mutex_);
        ++running_;
        // The peak is updated under the same lock as the count, so a short overlap of two runners
        // is kept even if no one was looking at that moment.
        most_ = std::max(most_, running_);
        changed_.notify_all();
    }
    void leave()
    {
        std::lock_guard lock(mutex_);
        --running_;
        changed_.notify_all();
    }
    // Waits for exactly this count. A value passed through briefly can be missed, so tests ask for
    // counts that hold while the gates are shut.
    bool running_becomes(int count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, testing::kEventLimit, [&] { return running_ == count; });
    }
    int running()
    {
        std::lock_guard lock(mutex_);
        return running_;
    }
    int most()
    {
        std::lock_guard lock(mutex_);
        return most_;
    }
    void reset_most()
    {
        std::lock_guard lock(mutex_);
        // Starts again from the runners present now, not from zero: with one still running the new
        // peak is at least 1.
        most_ = running_;
    }

  private:
    std::mutex mutex_;
    // The "any" variant is needed because it has the wait that takes a stop token; the plain
    // condition variable has none.
    std::condition_variable_any changed_;
    std::set<std::string> open_;
    bool all_open_ = false;
    int running_ = 0;
    int most_ = 0;
};

// Turns the names in a test's options into model ids. A misspelt name is refused as an invalid
// option, so it shows up as an unexpected error instead of a plan with no models.
ModelId model_named(const std::string& name)
{
    if (name == "background") return ModelId::Background;
    if (name == "faces") return ModelId::Faces;
    throw EngineError::invalid_options("unknown model " + name);
}

class JobQueueTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The fake engine's options: combine (one job for all inputs), models (needed),
        // bad (refused), report (progress values), throw / fail (how the runner ends),
        // ignoreStop (keeps working after a cancel until its gate opens), lingerMs (time
        // it takes to return after its gate), lateReport (a progress value sent after it).
        JobEngine engine;
        // The plan is made while the request is being checked, so throwing here refuses the whole
        // request before a job exists. The reads with a default need a JSON object: on a null
        // value they would throw a type error.
        engine.plan = [](const nlohmann::json& options) {
            if (options.value("bad", false)) throw EngineError::invalid_options("bad is not allowed");
            JobPlan plan{options.value("combine", false), {}};
            for (const auto& name : options.value("models", std::vector<std::string>{})) {
                plan.models.push_back(model_named(name));
            }
            return plan;
        };
        // Counts itself in, reports progress, waits at its gate, lingers, and counts itself out
        // before it throws or writes its file. Leaving first keeps the count right for runners
        // that end in an exception. It also means that a count of 0 does not yet prove the output
        // is written or the runner has returned; tests that look at files wait for the queue to be
        // idle.
        engine.run = [this](JobContext& job) -> JobOutputs {
            ++calls;
            gates.enter();
            const nlohmann::json& options = job.job.options;
            for (const auto& value : options.value("report", std::vector<double>{}))
                job.progress(value);
            const std::string name = std::filesystem::path(job.job.inputs.at(0)).filename();
            // The result is ignored on purpose of the fake: a stopped runner carries on and still
            // writes its file, which lets tests check that the output of a cancelled job is
            // removed.
            gates.pass(name, options.value("ignoreStop", false) ? std::stop_token() : job.stop);
            // A runner that takes a while to clean up once it has noticed the stop.
            std::this_thread::sleep_for(std::chrono::milliseconds(options.value("lingerMs", 0)));
            if (options.contains("lateReport")) job.progress(options["lateReport"].get<double>());
            gates.leave();
            if (options.contains("throw")) throw std::runtime_error(options["throw"].get<std::string>());
            if (options.contains("fail")) throw EngineError::message(options["fail"].get<std::string>());
            const auto output = dir.path() / (name + ".out");
            std::ofstream(output) << "done";
            return {output};
        };
        // Docs alone gets an engine here, which is why a Video request is answered as not
        // available in the build.
        queue->set_engine(JobKind::Docs, engine);
    }
    void TearDown() override
    {
        // Runners use the gates, the call counter and the scratch folder through the fixture. The
        // gates are declared after the queue and so are destroyed before it; a runner still
        // blocked then would touch freed memory. Opening the gates first is what lets the wait
        // below end, even for a runner that ignores its stop.
        gates.open_all();
        queue->wait_until_idle();
    }

    std::string input(const std::string& name) { return dir.write(name, "x").string(); }
    std::vector<std::string> enqueue(const std::vector<std::string>& names, const nlohmann::json& options = {},
                                     JobKind kind = JobKind::Docs)
    {
        std::vector<std::string> inputs;
        for (const auto& name : names)
            inputs.push_back(input(name));
        // The default argument is a null JSON value, not an empty object, so it is replaced here
        // before the plan reads from it.
        return queue->enqueue_jobs(kind, inputs, options.is_null() ? nlohmann::json::object() : options,
                                   (dir.path() / "out").string(), {});
    }
    std::string enqueue_one(const std::string& name, const nlohmann::json& options = {})
    {
        return enqueue({name}, options).at(0);
    }
    // Gives the status as JSON text, so one comparison covers the state and its details. "absent"
    // means the queue no longer lists the job, or never did.
    std::string status_of(const std::string& id)
    {
        for (const auto& job : queue->list_jobs()) {
            if (job.id == id) return status_json(job.status).dump();
        }
        return "absent";
    }

    testing::ScratchDir dir;
    std::shared_ptr<EventRecorder> events = std::make_shared<EventRecorder>();
    // The queue is created from the recorder, so the recorder has to be declared before it.
    std::shared_ptr<JobQueue> queue = JobQueue::create(events);
    Gates gates;
    std::atomic<int> calls{0};
};

TEST_F(JobQueueTest, AFinishedJobsStatusComesBeforeTheRunningOfTheJobThatTakesItsPermit)
{
    // A new queue runs one job at a time: "a" takes the only permit and "b" waits until it is
    // given back.
    const auto a = enqueue_one("a");
    const auto b = enqueue_one("b");
    ASSERT_TRUE(events->saw(a + " running"));
    EXPECT_TRUE(gates.running_becomes(1));
    gates.open("a");
    ASSERT_TRUE(events->saw(b + " running"));
    // "b" can start only with the permit "a" returns. Someone watching the events must not see two
    // jobs running where the limit is one.
    EXPECT_LT(events->index_of(a + " done"), events->index_of(b + " running"));
    gates.open("b");
    queue->wait_until_idle();
    EXPECT_THAT(events->of(a), ElementsAre("running", "done"));
    EXPECT_NE(status_of(a).find(R"("state":"done")"), std::string::npos) << status_of(a);
}

TEST_F(JobQueueTest, AJobCancelledWhileQueuedNeverRunsAndEmitsOneEvent)
{
    const auto a = enqueue_one("a");
    const auto b = enqueue_one("b");
    ASSERT_TRUE(events->saw(a + " running"));
    EXPECT_TRUE(queue->cancel_job(b));
    ASSERT_TRUE(events->saw(b + " cancelled"));
    gates.open("a");
    queue->wait_until_idle();
    EXPECT_THAT(events->of(b), ElementsAre("cancelled"));
    // One call in total, the one for "a": the cancelled job never reached its runner.
    EXPECT_EQ(calls.load(), 1);
    EXPECT_FALSE(queue->cancel_job(b)); // finished
    // A well-formed id the queue does not know gets the same answer as a finished job.
    EXPECT_FALSE(queue->cancel_job("0b7f5a3c-1d2e-4f60-8a9b-0c1d2e3f4a5b"));
}

TEST_F(JobQueueTest, AThrowingRunnerEndsFailedAndGivesItsPermitBack)
{
    const auto a = enqueue_one("a", {{"throw", "out of range"}});
    const auto b = enqueue_one("b", {{"fail", "qpdf failed: damaged"}});
    const auto c = enqueue_one("c");
    // With one permit the three jobs run in turn. If a failing runner kept its permit, "c" would
    // never start and the wait below would not end.
    gates.open_all();
    queue->wait_until_idle();
    // An ordinary exception is marked as a crash of the worker, while an engine error carries a
    // text meant for the user and is passed on unchanged.
    EXPECT_EQ(status_of(a), R"({"state":"failed","error":"worker crashed: out of range"})");
    EXPECT_EQ(status_of(b), R"({"state":"failed","error":"qpdf failed: damaged"})");
    EXPECT_THAT(events->of(c), ElementsAre("running", "done"));
}

TEST_F(JobQueueTest, ACancelledRunningJobEndsAtOnceAndKeepsItsPermitUntilItsRunnerReturns)
{
    const auto a = enqueue_one("a", {{"ignoreStop", true}});
    const auto b = enqueue_one("b");
    ASSERT_TRUE(events->saw(a + " running"));
    EXPECT_TRUE(queue->cancel_job(a));
    ASSERT_TRUE(events->saw(a + " cancelled"));
    // a's runner has not noticed the cancel: its work still holds the one slot.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(gates.running(), 1);
    EXPECT_THAT(events->of(b), ElementsAre());
    gates.open("a");
    ASSERT_TRUE(events->saw(b + " running"));
    gates.open_all();
    queue->wait_until_idle();
    EXPECT_TRUE(gates.running_becomes(0));
    EXPECT_THAT(events->of(a), ElementsAre("running", "cancelled"));
    EXPECT_EQ(status_of(a), R"({"state":"cancelled"})");
    // What the runner finished after the cancel is removed; the other job's output stays.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "a.out"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "b.out"));
}

TEST_F(JobQueueTest, WaitingUntilIdleAlsoWaitsForTheRunnerOfACancelledJob)
{
    // The job reads cancelled at once, but its runner takes a while to return: whoever
    // waits for the queue to be idle may then free what the runner still uses.
    const auto a = enqueue_one("a", {{"lingerMs", 300}});
    ASSERT_TRUE(events->saw(a + " running"));
    queue->cancel_job(a);
    ASSERT_TRUE(events->saw(a + " cancelled"));
    // The stop opens the way past the gate at once, but the runner then sleeps for 300 ms before
    // it counts itself out. Had the wait ended with the job's status, the count below would still
    // be 1.
    queue->wait_until_idle();
    EXPECT_EQ(gates.running(), 0);
}

TEST_F(JobQueueTest, RaisingTheLimitStartsWaitingJobsAndLoweringItStopsNone)
{
    std::vector<std::string> first;
    for (const char* name : {"a", "b", "c", "d"})
        first.push_back(enqueue_one(name));
    EXPECT_TRUE(gates.running_becomes(1));

    // Nothing has finished, so the three waiting jobs must be started by the change of the limit
    // itself.
    queue->set_parallel_limit(4);
    EXPECT_TRUE(gates.running_becomes(4));

    // Four runners are now over a limit of one. As "a", "b" and "c" end, the count falls from 4 to
    // 1, and none of those three endings may let "e" in: the place is free only after "d".
    queue->set_parallel_limit(1);
    const auto e = enqueue_one("e");
    const auto f = enqueue_one("f");
    for (const char* name : {"a", "b", "c"}) {
        gates.open(name);
        // Waiting for each "done" keeps the steps in order. The letter gives the index into the
        // ids: "c" is 2.
        EXPECT_TRUE(events->saw(first.at(static_cast<std::size_t>(name[0] - 'a')) + " done"));
    }
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(gates.running(), 1);
    EXPECT_THAT(events->of(e), ElementsAre());

    // The earlier peak was 4. Starting again from the one runner left makes the final check speak
    // for "d", "e" and "f" alone.
    gates.reset_most();
    gates.open("d");
    EXPECT_TRUE(events->saw(e + " running"));
    gates.open("e");
    EXPECT_TRUE(events->saw(f + " running"));
    gates.open("f");
    queue->wait_until_idle();
    EXPECT_EQ(gates.most(), 1);
}

TEST_F(JobQueueTest, ProgressIsClampedAndALateReportLeavesACancelledJobCancelled)
{
    const auto a = enqueue_one("a", {{"report", {1.5, -0.2}}});
    // Waits for the last of the two reports, so the earlier events are recorded by the time the
    // list is compared. The job is still held at its gate, which is why it reads as running below.
    ASSERT_TRUE(events->saw(a + " progress 0.0"));
    EXPECT_THAT(events->of(a), ElementsAre("running", "progress 1.0", "progress 0.0"));
    EXPECT_EQ(status_of(a), R"({"state":"running","progress":0.0})");

    queue->cancel_job(a);
    ASSERT_TRUE(events->saw(a + " cancelled"));
    // Reports straight to the queue, as a runner would that has not yet noticed the cancel. The
    // event still goes out, but the listed state stays cancelled.
    queue->report_progress(a, 0.7F);
    EXPECT_EQ(status_of(a), R"({"state":"cancelled"})");
    EXPECT_EQ(events->of(a).back(), "progress 0.7");
}

TEST_F(JobQueueTest, OneJobForAllInputsOnlyWhenTheOptionsCombine)
{
    queue->set_parallel_limit(4);
    gates.open_all();
    const auto combined = enqueue({"a", "b", "c"}, {{"combine", true}});
    ASSERT_EQ(combined.size(), 1U);
    const auto each = enqueue({"a", "b", "c"}, {{"combine", false}});
    ASSERT_EQ(each.size(), 3U);
    queue->wait_until_idle();
    for (const auto& job : queue->list_jobs()) {
        if (job.id == combined[0]) {
            EXPECT_THAT(job.inputs, ElementsAre(input("a"), input("b"), input("c")));
        } else {
            // The listing's order is not relied on: the job's place among the returned ids gives
            // its input, so the second id must hold "b". This also checks that ids come back in
            // the order of the inputs.
            const auto at = std::find(each.begin(), each.end(), job.id) - each.begin();
            EXPECT_THAT(job.inputs, ElementsAre(input(std::string(1, static_cast<char>('a' + at)))));
        }
    }
    // No inputs: the checks still run (the folder is made), and nothing is created.
    std::filesystem::remove_all(dir.path() / "out");
    EXPECT_TRUE(enqueue({}, {{"combine", true}}).empty());
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "out"));
    // One combined job and three single ones; the empty request added none.
    EXPECT_EQ(queue->list_jobs().size(), 4U);
}

TEST_F(JobQueueTest, RefusedRequestsCreateNothing)
{
    const auto a = input("a");
    const auto missing = (dir.path() / "missing.docx").string();
    const auto out = (dir.path() / "out").string();
    const auto file_out = input("file-out");
    struct Case {
        JobKind kind;
        std::vector<std::string> inputs;
        std::string output_dir;
        nlohmann::json options;
        std::string error;
    };
    // The cases also fix which check speaks first when more than one would refuse: a missing file
    // comes before the refusal of screenshots, and that refusal comes before the bad option. With
    // two models missing, the first one the plan names is reported.
    const std::vector<Case> cases{
        {JobKind::Docs, {a, missing}, out, {}, "File not found: " + missing},
        {JobKind::Docs, {dir.path().string()}, out, {}, "Not a file: " + dir.path().string()},
        {JobKind::Docs, {a}, file_out, {}, "Not a folder: " + file_out},
        {JobKind::Video, {a}, out, {}, "the video tool is not available in this build yet"},
        // Refused as the kind itself, whatever its options, once the files have passed.
        {JobKind::Screenshot, {missing}, out, {}, "File not found: " + missing},
        // A control character in a name is written out, so that it breaks no line of the
        // message and reaches no terminal as a command.
        {JobKind::Video,
         {(dir.path() / "clip\nx\x1b[31m.mp4").string()},
         out,
         {},
         "File not found: " + (dir.path() / "clip\\nx\\x1b[31m.mp4").string()},
        {JobKind::Screenshot,
         {a},
         out,
         {{"bad", true}},
         "Invalid options: screenshots are taken with the capture commands"},
        {JobKind::Docs, {a}, out, {{"bad", true}}, "Invalid options: bad is not allowed"},
        {JobKind::Docs,
         {a},
         out,
         {{"models", {"background", "faces"}}},
         "Invalid options: download the background model first (it is needed once)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(testing::error_text([&] {
                      queue->enqueue_jobs(c.kind, c.inputs, c.options.is_null() ? nlohmann::json::object() : c.options,
                                          c.output_dir, {});
                  }),
                  c.error);
        // The first case fails on its inputs, before the output folder is made.
        if (&c == &cases.front()) {
            EXPECT_FALSE(std::filesystem::exists(out));
        }
    }
    // Checked after the whole list of cases, so a single job left behind by one of them would
    // show.
    EXPECT_TRUE(queue->list_jobs().empty());
    EXPECT_EQ(calls.load(), 0);

    // With the background model reported as present, the check moves on to the next one in the
    // plan, so the message now names the face model.
    queue->set_model_check([](ModelId id) { return id == ModelId::Background; });
    EXPECT_EQ(testing::error_text([&] {
                  queue->enqueue_jobs(JobKind::Docs, {a}, {{"models", {"background", "faces"}}}, out, {});
              }),
              "Invalid options: download the face model first (it is needed once)");
}

TEST_F(JobQueueTest, FinishedJobsArePrunedOnlyOnceFiveHundredAreHeld)
{
    queue->set_parallel_limit(8);
    gates.open_all();
    // Round brackets make 499 copies of one path. They become 499 jobs, since the options do not
    // combine.
    std::vector<std::string> inputs(499, input("a"));
    queue->enqueue_jobs(JobKind::Docs, inputs, nlohmann::json::object(), dir.path().string(), {});
    queue->wait_until_idle();
    EXPECT_EQ(queue->list_jobs().size(), 499U);
    enqueue_one("a");
    queue->wait_until_idle();
    EXPECT_EQ(queue->list_jobs().size(), 500U);
    // Pruning happens when a job is added and looks at how many are held before it: 499 held let
    // the 500th in with nothing removed, while 500 held clear the finished ones first. What
    // remains is the new job, which is listed whether or not it has started.
    const auto last = enqueue_one("a");
    const auto left = queue->list_jobs();
    ASSERT_EQ(left.size(), 1U);
    EXPECT_EQ(left[0].id, last);
}

TEST_F(JobQueueTest, CancelAllStopsQueuedAndRunningJobs)
{
    const auto a = enqueue_one("a");
    const auto b = enqueue_one("b");
    ASSERT_TRUE(events->saw(a + " running"));
    queue->cancel_all();
    // No gate has been opened, so this returns only if the running job was really told to stop.
    queue->wait_until_idle();
    EXPECT_EQ(status_of(a), R"({"state":"cancelled"})");
    EXPECT_THAT(events->of(b), ElementsAre("cancelled"));
    EXPECT_TRUE(queue->list_jobs_json().is_array());
}

TEST_F(JobQueueTest, ShutDownStopsEveryJobAndReturnsOnceTheRunnersHaveReturned)
{
    const auto a = enqueue_one("a", {{"lingerMs", 300}});
    const auto b = enqueue_one("b");
    ASSERT_TRUE(events->saw(a + " running"));
    // True means the runners returned within the limit. The 300 ms of lingering fit well inside 5
    // s, so a false here would mean the runner never saw its stop.
    EXPECT_TRUE(queue->shut_down(5s));
    // Not only ended: the runner that was cleaning up has returned.
    EXPECT_EQ(gates.running(), 0);
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(status_of(a), R"({"state":"cancelled"})");
    EXPECT_EQ(status_of(b), R"({"state":"cancelled"})");
    // The runner wrote this file after the stop, so its absence shows that the queue removed it
    // before the shutdown returned.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "a.out"));

    // Nothing new is taken, and the refusal creates nothing.
    const auto events_before = events->lines().size();
    const auto late = dir.path() / "late";
    // The input file exists and the options are fine, so the shutdown is the one reason left to
    // refuse. The missing folder below shows that the refusal comes before any folder is made.
    EXPECT_EQ(testing::error_text([&] {
                  queue->enqueue_jobs(JobKind::Docs, {input("c")}, nlohmann::json::object(), late.string(), {});
              }),
              "the program is quitting");
    EXPECT_EQ(queue->list_jobs().size(), 2U);
    EXPECT_FALSE(std::filesystem::exists(late));
    EXPECT_EQ(events->lines().size(), events_before);
}

TEST_F(JobQueueTest, ShutDownGivesUpOnARunnerThatIgnoresTheStopAndSendsNoLaterEvent)
{
    const auto a = enqueue_one("a", {{"ignoreStop", true}, {"lateReport", 0.5}});
    ASSERT_TRUE(events->saw(a + " running"));
    const auto started = std::chrono::steady_clock::now();
    // The runner waits with an empty stop token and its gate is shut, so the limit has to run out.
    // The bound of 2 s leaves room for a slow machine while still catching a wait without end.
    EXPECT_FALSE(queue->shut_down(200ms));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_EQ(gates.running(), 1);
    const auto events_before = events->lines().size();

    // The late runner still finishes, but the windows it would tell may already be gone.
    gates.open_all();
    EXPECT_TRUE(gates.running_becomes(0));
    queue->wait_until_idle();
    // Once past its gate the runner reports 0.5 and then finishes. The pause gives an event from
    // either step time to arrive, so the unchanged count means that both were held back.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(events->lines().size(), events_before);
    EXPECT_EQ(status_of(a), R"({"state":"cancelled"})");
}

TEST_F(JobQueueTest, ShutDownWithNothingRunningReturnsAtOnce)
{
    const auto a = enqueue_one("a");
    gates.open("a");
    queue->wait_until_idle();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(queue->shut_down(5s));
    // Far below the 5 s allowed: the limit is the longest wait, not a fixed one.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 100ms);
    EXPECT_NE(status_of(a).find(R"("state":"done")"), std::string::npos) << status_of(a);
}

} // namespace
} // namespace ruvo

namespace ruvo
{
namespace
{

// Calls back into the queue from inside every event: with a lock held while
// emitting, this would deadlock.
class ReentrantSink final : public EventSink
{
  public:
    void emit(std::string_view, const nlohmann::ordered_json&) override
    {
        // The sink holds the queue weakly, so it does not keep alive the queue that was created
        // with it. Once the queue is gone, events are just counted.
        if (auto queue = queue_.lock()) {
            queue->list_jobs();
            // Cancelling from inside an event can send further events through this same method
            // before the first call has returned, so it has to cope with being entered again.
            queue->cancel_all();
        }
        ++seen;
    }
    void emit_to(std::string_view, std::string_view, const nlohmann::ordered_json&) override {}

    std::weak_ptr<JobQueue> queue_;
    std::atomic<int> seen{0};
};

TEST(JobQueueListing, LeavesOutTheOptionsItsEngineNamesSecretButRunsWithThem)
{
    testing::ScratchDir dir;
    // No sink is given, so this also shows that a queue runs its jobs without anyone listening.
    auto queue = JobQueue::create(nullptr);
    std::promise<nlohmann::json> ran_with;
    queue->set_engine(JobKind::Pdf, {[](const nlohmann::json&) {
                                         // The third part of the plan names the secret options.
                                         // One is a text and the other a number, so both are left
                                         // out by key whatever their type.
                                         return JobPlan{false, {}, {"password", "pin"}};
                                     },
                                     [&](JobContext& job) {
                                         // A promise takes one value and throws on a second, which
                                         // suits the single job made here.
                                         ran_with.set_value(job.job.options);
                                         return JobOutputs{};
                                     }});
    const auto input = dir.write("a.pdf", "%PDF").string();
    const nlohmann::json options{{"op", "protect"}, {"password", "s3cret"}, {"pin", 7}, {"level", "high"}};
    queue->enqueue_jobs(JobKind::Pdf, {input}, options, dir.path().string(), {});
    queue->wait_until_idle();
    EXPECT_EQ(ran_with.get_future().get(), options);
    EXPECT_EQ(queue->list_jobs_json().at(0)["options"].dump(), R"({"level":"high","op":"protect"})");
}

TEST(JobQueueEvents, AreSentWithNoLockHeld)
{
    testing::ScratchDir dir;
    auto sink = std::make_shared<ReentrantSink>();
    auto queue = JobQueue::create(sink);
    // Linked before the first request; without it the sink would find no queue and the test would
    // pass without calling back at all.
    sink->queue_ = queue;
    queue->set_engine(JobKind::Pdf, {[](const nlohmann::json&) { return JobPlan{}; },
                                     [](JobContext& job) {
                                         job.progress(0.5);
                                         return JobOutputs{};
                                     }});
    const auto input = dir.write("a.pdf", "%PDF").string();
    queue->enqueue_jobs(JobKind::Pdf, {input, input, input}, nlohmann::json::object(), dir.path().string(), {});
    queue->wait_until_idle();
    // The exact number depends on timing, since the first event already cancels whatever has not
    // finished. Each of the three jobs still reports at least once, as running or as cancelled.
    EXPECT_GE(sink->seen.load(), 3);
}

// The files of one request are all in hand when the first of them starts, so that it
// takes no more of the machine than its part; once they end none is.
TEST_F(JobQueueTest, EveryJobOfARequestIsInHandWhenTheFirstStarts)
{
    queue->set_parallel_limit(4);
    std::atomic<std::size_t> seen_by_first{0};
    JobEngine engine;
    engine.plan = [](const nlohmann::json&) { return JobPlan{}; };
    engine.run = [&](JobContext& job) -> JobOutputs {
        // The look comes before the runner counts itself in, so once four are counted the first
        // has stored its number.
        if (job.job.batch_index == 0) seen_by_first = queue->jobs_in_hand();
        // None ends before the first has looked.
        gates.enter();
        gates.pass(std::filesystem::path(job.job.inputs.at(0)).filename(), job.stop);
        gates.leave();
        return {};
    };
    // The fixture's own engine serves Docs, so this one goes to Pdf and the two do not get in each
    // other's way.
    queue->set_engine(JobKind::Pdf, engine);
    enqueue({"a.pdf", "b.pdf", "c.pdf", "d.pdf"}, {}, JobKind::Pdf);
    ASSERT_TRUE(gates.running_becomes(4));
    gates.open_all();
    queue->wait_until_idle();
    // Jobs that have not started yet count as in hand too, so the first sees 4 however early it
    // runs.
    EXPECT_EQ(seen_by_first.load(), 4U);
    EXPECT_EQ(queue->jobs_in_hand(), 0U);
}

} // namespace
} // namespace ruvo
