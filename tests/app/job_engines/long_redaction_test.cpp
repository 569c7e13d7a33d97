// A long redaction run as the queue runs it, in the real worker: a job that starts alone
// has the memory it needs, whatever the number of jobs allowed at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "app/job_engines/job_engines.h"
#include "engines/pdf/pdf_fixtures.h"
#include "engines/pdf/text_pdf_fixtures.h"
#include "platform/program_search.h"
#include "support/processes.h"
#include "support/scratch_dir.h"
#include "support/tools.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;

// A book of 266 Letter pages of prose as Typst lays it out, "the" on every page.
fs::path long_book(const testing::ScratchDir& dir)
{
    return testing::typst_pdf(dir, "book", R"(#set page(paper: "us-letter")
#set text(size: 11pt)
#for chapter in range(1, 267) [
  = Chapter #chapter
  #for _ in range(6) [
    The harbour lay quiet in the morning, and the boats rode at their moorings while the
    tide turned. Along the quay the fishermen mended the nets, the gulls argued over the
    scraps, and the smell of tar and salt hung in the air above the water.

  ]
  #pagebreak(weak: true)
]
)");
}

std::string file_text(const fs::path& path)
{
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Redacting "the" makes every page a picture, and the job holds about 4 GB at its peak
// (bench/README.md). With six jobs allowed at once on a machine of 8 GB, an equal share
// would be 1 GiB; the job starts alone, is handed the whole budget of 6 GiB and finishes:
// every page a picture, no word left.
TEST(LongRedaction, AJobThatStartsAloneHasTheWholeBudgetAndFinishes)
{
    testing::use_test_programs();
    const testing::ScratchDir dir;
    const fs::path book = long_book(dir);
    ASSERT_EQ(testing::page_count(book), 266);

    // The real worker, behind a stand-in that notes the limit it is handed.
    const std::string programs = std::getenv("RUVO_TEST_PROGRAMS");
    const fs::path worker = find_program("ruvo-job-worker");
    const fs::path handed = dir / "handed-limit";
    testing::write_script(dir / "bin" / "ruvo-job-worker", "printf %s \"$RUVO_WORKER_MEMORY_LIMIT\" > '" +
                                                               handed.string() + "'\nRUVO_BIN_DIR='" + programs +
                                                               "' exec '" + worker.string() + "' \"$@\"\n");
    const testing::ScopedEnv bin("RUVO_BIN_DIR", (dir / "bin").string());
    const testing::ScopedEnv machine("RUVO_MACHINE_MEMORY", std::to_string(std::uint64_t{8} << 30));

    fs::create_directory(dir / "out");
    JobContext context;
    context.job.tool = JobKind::Pdf;
    context.job.inputs = {book.string()};
    context.job.output_dir = (dir / "out").string();
    context.job.options = {{"op", "redact"}, {"terms", {"the"}}};
    const JobOutputs outputs = worker_engine(JobKind::Pdf, [] { return std::size_t{6}; }).run(context);

    EXPECT_EQ(file_text(handed), std::to_string(std::uint64_t{6} << 30));
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(testing::page_count(outputs.front()), 266);
    std::string text = testing::checked_tool("pdftotext", {outputs.front().string(), "-"});
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_EQ(text.find("the"), std::string::npos);
}

} // namespace
} // namespace ruvo
