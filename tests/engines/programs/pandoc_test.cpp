#include "engines/programs/pandoc.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <thread>

#include "engines/docs/doc_test_tools.h"
#include "engines/programs/program_folder_test.h"
#include "engines/programs/program_runner.h"
#include "engines/programs/program_service.h"
#include "engines/programs/typst.h"
#include "support/processes.h"
#include "support/scratch_dir.h"
#include "support/waits.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScopedEnv;
using testing::ScratchDir;

TEST(PandocArgs, SwitchesInOrderWithEmbeddingForHtmlOnly)
{
    EXPECT_EQ(
        pandoc_args("/docs/my report.md", "/out/.r.part", "markdown", DocFormat::html),
        (std::vector<std::string>{"-f", "markdown", "-t", "html", "--standalone", "--sandbox", "--embed-resources",
                                  "--resource-path=/docs", "-o", "/out/.r.part", "/docs/my report.md"}));
    EXPECT_EQ(pandoc_args("/docs/a.docx", "/out/a.txt", "docx", DocFormat::txt),
              (std::vector<std::string>{"-f", "docx", "-t", "plain", "--standalone", "--sandbox",
                                        "--resource-path=/docs", "-o", "/out/a.txt", "/docs/a.docx"}));
    // A bare file name has no parent folder, and a leading dash is never read as an option.
    EXPECT_EQ(pandoc_args("-notes.txt", "/out/n.md", "markdown", DocFormat::md),
              (std::vector<std::string>{"-f", "markdown", "-t", "markdown", "--standalone", "--sandbox", "-o",
                                        "/out/n.md", "./-notes.txt"}));
}

TEST(PandocTypstArgs, AlwaysA4WithTheMediaFolder)
{
    EXPECT_EQ(pandoc_typst_args("/docs/a.md", "/w/doc.typ", "/w/media", "markdown"),
              (std::vector<std::string>{"-f", "markdown", "-t", "typst", "--standalone", "--sandbox",
                                        "--extract-media=/w/media", "-V", "papersize=a4", "--resource-path=/docs", "-o",
                                        "/w/doc.typ", "/docs/a.md"}));
}

// A Markdown document with a heading, a table and a picture beside it.
class PandocProgram : public testing::ProgramFolderTest
{
  protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        if (IsSkipped()) return;
        dir.write("in folder/pic.png", testing::tiny_png());
        input = dir.write("in folder/report.md",
                          "# Quarterly Report\n\nSales went *up*.\n\n| Region | Total |\n|---|---|\n| North | 42 |\n\n"
                          "![A red square](pic.png)\n");
    }

    std::string zip_listing(const fs::path& file)
    {
        return testing::program_output("/usr/bin/unzip", {"-l", file.native()});
    }

    ScratchDir dir;
    fs::path input;
};

struct TextTarget {
    DocFormat format;
    // What the output must hold, checked on its bytes or on its ZIP listing.
    std::vector<std::string> in_text;
    std::vector<std::string> in_zip;
};

void PrintTo(const TextTarget& target, std::ostream* out)
{
    *out << doc_format_extension(target.format);
}

class PandocToText : public PandocProgram, public ::testing::WithParamInterface<TextTarget>
{
};

TEST_P(PandocToText, KeepsTheTextTableAndPicture)
{
    const TextTarget& target = GetParam();
    const fs::path output = dir / "out" / ("report." + std::string(doc_format_extension(target.format)));
    fs::create_directories(output.parent_path());
    run_pandoc(input, output, "markdown", target.format, {});
    const std::string bytes = read_file(output);
    for (const std::string& expected : target.in_text)
        EXPECT_NE(bytes.find(expected), std::string::npos) << expected;
    if (target.in_zip.empty()) return;
    const std::string listing = zip_listing(output);
    for (const std::string& expected : target.in_zip)
        EXPECT_NE(listing.find(expected), std::string::npos) << listing;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PandocToText,
    ::testing::Values(TextTarget{DocFormat::docx, {}, {"word/document.xml", "word/media/"}},
                      TextTarget{DocFormat::odt, {}, {"content.xml", "Pictures/"}},
                      TextTarget{DocFormat::html, {"Quarterly Report", "North", "data:image/png;base64,"}, {}},
                      TextTarget{DocFormat::epub, {}, {"EPUB/text/ch001.xhtml", "EPUB/media/"}},
                      TextTarget{DocFormat::rtf, {"Quarterly Report", "North", "\\pngblip"}, {}},
                      TextTarget{DocFormat::txt, {"Quarterly Report", "Region", "North", "42"}, {}}),
    [](const auto& info) { return std::string(doc_format_extension(info.param.format)); });

TEST_F(PandocProgram, MarkdownBecomesAnA4PdfThroughTypst)
{
    ScratchDir work;
    pandoc_to_typst(input, work / "doc.typ", work / "media", "markdown", {});
    const std::string markup = read_file(work / "doc.typ");
    EXPECT_EQ(markup.find(work.path().native()), std::string::npos) << "the pictures are named relative to the source";
    run_typst(work.path(), work / "doc.typ", work / "doc.pdf", {});

    const std::string info = testing::pdf_info(work / "doc.pdf");
    EXPECT_NE(info.find("595.276 x 841.89 pts (A4)"), std::string::npos) << info;
    const std::string text = testing::pdf_text(work / "doc.pdf");
    for (const char* expected : {"Quarterly Report", "North", "42"})
        EXPECT_NE(text.find(expected), std::string::npos) << text;
    const std::string images = testing::program_output("/usr/bin/pdfimages", {"-list", (work / "doc.pdf").native()});
    EXPECT_NE(images.find("image       8     8"), std::string::npos) << images;
}

TEST_F(PandocProgram, TheSandboxKeepsFilesOutsideTheNamedFoldersOut)
{
    ScratchDir elsewhere;
    const fs::path secret = elsewhere.write("secret.png", testing::tiny_png());
    fs::create_symlink(secret, dir / "in folder" / "link.png");
    const fs::path doc = dir.write("in folder/leak.md", "![a](" + secret.native() + ")\n\n![b](link.png)\n\n![c](../" +
                                                            elsewhere.path().filename().native() + "/secret.png)\n");
    run_pandoc(doc, dir / "leak.docx", "markdown", DocFormat::docx, {});
    EXPECT_EQ(zip_listing(dir / "leak.docx").find("word/media/"), std::string::npos);
}

// A web page holds no picture it cannot find, wherever the document says it is: an
// absolute path (missing, or outside what the run sees) is left out like a relative one.
TEST_F(PandocProgram, AWebPageLeavesOutPicturesItCannotReachAndKeepsTheOneBeside)
{
    ScratchDir elsewhere;
    const fs::path secret = elsewhere.write("secret.png", testing::tiny_png());
    dir.write("page/photo.png", testing::tiny_png());
    const fs::path doc =
        dir.write("page/notes.md", "Before ![gone](/nonexistent/gone.png) ![url](file:///nonexistent/u.png) "
                                   "![elsewhere](" +
                                       secret.native() + ") ![missing](missing.png) after.\n\n![photo](photo.png)\n");
    EXPECT_EQ(testing::error_text([&] { run_pandoc(doc, dir / "notes.html", "markdown", DocFormat::html, {}); }), "");
    const std::string html = testing::read_file(dir / "notes.html");
    EXPECT_NE(html.find("Before gone url elsewhere"), std::string::npos) << html;
    EXPECT_EQ(html.find("nonexistent"), std::string::npos) << html;
    EXPECT_EQ(html.find(secret.native()), std::string::npos) << html;
    EXPECT_NE(html.find("src=\"missing.png\""), std::string::npos) << html;
    EXPECT_EQ(html.find("data:image/png;base64,"), html.rfind("data:image/png;base64,")) << "one picture embedded";
    EXPECT_NE(html.find("data:image/png;base64,"), std::string::npos) << html;
}

TEST_F(PandocProgram, AFailureCarriesPandocsOwnWords)
{
    const std::string error =
        testing::error_text([&] { run_pandoc(dir / "missing.md", dir / "out.html", "markdown", DocFormat::html, {}); });
    EXPECT_TRUE(error.starts_with("Pandoc failed: ")) << error;
    EXPECT_NE(error.find("missing.md"), std::string::npos) << error;
}

// The program folder with its pandoc service started under an address-space limit of
// `kib` KiB, as a session's `ulimit -v` starts every program. Its files are hard links
// to the real folder's, beside it (the sandbox shows a service its own folder alone);
// its service is a script that sets the limit and starts the real one.
class ProgramsUnderMemoryLimit
{
  public:
    ProgramsUnderMemoryLimit(const fs::path& programs, std::uint64_t kib)
        : folder_(programs.parent_path() / ("programs-limited-" + std::to_string(::getpid())))
    {
        fs::remove_all(folder_);
        fs::copy(programs, folder_, fs::copy_options::recursive | fs::copy_options::create_hard_links);
        const fs::path service = folder_ / "pandoc-service";
        fs::remove(service);
        std::ofstream(service)
            << "#!/bin/sh\nulimit -v " << kib
            << "\nhere=$(dirname \"$(readlink -f \"$0\")\")\n"
               "exec \"$here/node/bin/node\" --no-warnings \"$here/launchers/pandoc-service.mjs\" \"$@\"\n";
        fs::permissions(service, fs::perms::owner_all);
    }
    ~ProgramsUnderMemoryLimit()
    {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    ProgramsUnderMemoryLimit(const ProgramsUnderMemoryLimit&) = delete;
    ProgramsUnderMemoryLimit& operator=(const ProgramsUnderMemoryLimit&) = delete;

    const fs::path& folder() const { return folder_; }

  private:
    fs::path folder_;
};

// Under a limit far below what V8 reserves for pandoc.wasm (2 GiB: the service starts
// but V8 cannot make the converter's worker; near 4 GiB the service fails later, with
// its heap out of memory, in words that read the same way here), every
// conversion says that the converter could not get the memory it needs rather than
// "Pandoc failed" and V8's stack trace; without the limit the next one converts.
TEST_F(PandocProgram, UnderAMemoryLimitTooLowForItTheConverterSaysItCouldNotGetTheMemory)
{
    {
        const ProgramsUnderMemoryLimit limited(*testing::test_programs(), std::uint64_t{2} << 20);
        const ScopedEnv bin_dir("RUVO_BIN_DIR", limited.folder().native());
        for (const char* name : {"first.docx", "second.docx"}) {
            const std::string error =
                testing::error_text([&] { run_pandoc(input, dir / name, "markdown", DocFormat::docx, {}); });
            EXPECT_EQ(error, "Pandoc could not get the memory it needs") << name;
            EXPECT_FALSE(fs::exists(dir / name)) << name;
        }
    }
    run_pandoc(input, dir / "after.docx", "markdown", DocFormat::docx, {});
    EXPECT_NE(testing::program_output("/usr/bin/unzip", {"-p", (dir / "after.docx").native(), "word/document.xml"})
                  .find("Quarterly Report"),
              std::string::npos);
}

// A README with fenced code in many languages, as most projects have, and a long
// document: the documents on which V8 used to crash in pandoc.wasm after the output was
// written, on some runs and not others.
std::string readme_with_fenced_code()
{
    std::string text = "# Project\n\nA tool that does *things*.\n\n";
    for (const char* language : {"sh", "bash", "python", "json", "c", "cpp", "yaml", "rust", "diff"}) {
        text += "## With " + std::string(language) + "\n\nRun this:\n\n```" + language +
                "\nif (a < b) { return \"x\"; }\n# a comment\n```\n\n";
    }
    return text;
}

std::string long_markdown(int paragraphs)
{
    std::string text = "# Long\n\n";
    for (int i = 0; i < paragraphs; ++i) {
        text += "Paragraph " + std::to_string(i) + " has *emphasis*, `code` and a [link](http://example.com).\n\n";
        if (i % 100 == 0)
            text += "## Section " + std::to_string(i) + "\n\n```sh\necho " + std::to_string(i) + "\n```\n\n";
    }
    return text;
}

TEST_F(PandocProgram, FencedCodeAndLongDocumentsConvertOnEveryRun)
{
    const fs::path readme = dir.write("readme.md", readme_with_fenced_code());
    const fs::path long_doc = dir.write("long.md", long_markdown(1500)); // about 3,200 lines
    const auto check = [&](const fs::path& input, int round) {
        const fs::path docx = dir / "out" / (std::to_string(round) + ".docx");
        const fs::path html = dir / "out" / (std::to_string(round) + ".html");
        fs::create_directories(docx.parent_path());
        switch (round % 3) {
        case 0:
            run_pandoc(input, docx, "markdown", DocFormat::docx, {});
            EXPECT_NE(testing::program_output("/usr/bin/unzip", {"-p", docx.native(), "word/document.xml"})
                          .find(input == readme ? "Run this" : "Paragraph 1499"),
                      std::string::npos);
            break;
        case 1:
            run_pandoc(input, html, "markdown", DocFormat::html, {});
            EXPECT_NE(read_file(html).find(input == readme ? "Run this" : "Paragraph 1499"), std::string::npos);
            break;
        default: {
            ScratchDir work;
            pandoc_to_typst(input, work / "doc.typ", work / "media", "markdown", {});
            run_typst(work.path(), work / "doc.typ", work / "doc.pdf", {});
            EXPECT_NE(testing::pdf_text(work / "doc.pdf").find(input == readme ? "Run this" : "Paragraph 1499"),
                      std::string::npos);
        }
        }
    };
    for (int round = 0; round < 12; ++round)
        check(readme, round);
    for (int round = 0; round < 3; ++round)
        check(long_doc, round);
}

TEST_F(PandocProgram, AServiceThatDiesSaysHowAndTheNextConversionStartsAnother)
{
    const fs::path long_doc = dir.write("long.md", long_markdown(4000));
    run_pandoc(input, dir / "first.html", "markdown", DocFormat::html, {}); // the service is running
    const int pid = ProgramService::pandoc().service_pid();
    ASSERT_GT(pid, 0);
    std::thread crash([pid] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(pid, SIGSEGV);
    });
    const std::string error =
        testing::error_text([&] { run_pandoc(long_doc, dir / "long.docx", "markdown", DocFormat::docx, {}); });
    crash.join();
    EXPECT_TRUE(error.starts_with("Pandoc failed: ")) << error;
    EXPECT_TRUE(error.ends_with("pandoc crashed")) << error;

    run_pandoc(input, dir / "again.html", "markdown", DocFormat::html, {});
    EXPECT_NE(read_file(dir / "again.html").find("Quarterly Report"), std::string::npos);
    EXPECT_NE(ProgramService::pandoc().service_pid(), pid);
}

// The Markdown converted to DOCX by the service, staged as the engines stage it: the
// document's text.
std::string docx_text_by(ProgramService& service, const fs::path& input, const std::string& name)
{
    const StagedRun run(service);
    fs::copy_file(input, run.path() / input.filename());
    service.run(pandoc_args(run.path() / input.filename(), run.path() / name, "markdown", DocFormat::docx),
                std::chrono::seconds(600), {});
    return testing::program_output("/usr/bin/unzip", {"-p", (run.path() / name).native(), "word/document.xml"});
}

// Conversions run on pool threads, which end when they sit idle; the service one of them
// started goes on serving the others.
TEST_F(PandocProgram, TheServiceOutlivesTheThreadThatStartedIt)
{
    const fs::path long_doc = dir.write("long.md", long_markdown(4000));
    ProgramService service(pandoc_service_program);
    std::thread starter([&] { docx_text_by(service, input, "first.docx"); });
    starter.join();
    const int pid = service.service_pid();
    ASSERT_GT(pid, 0);

    EXPECT_NE(docx_text_by(service, long_doc, "long.docx").find("Paragraph 3999"), std::string::npos);
    EXPECT_EQ(service.service_pid(), pid) << "the service that thread started was ended with it";
}

// More conversions at once than the service keeps instances ready for, then more one
// after another: each gets its own document, and nothing of any other.
TEST_F(PandocProgram, ConversionsAtOnceAndInTurnEachGetTheirOwnDocument)
{
    constexpr int at_once = 4;
    constexpr int documents = 7;
    const auto words = [](int n) { return "Only in document " + std::to_string(n) + "."; };
    std::vector<fs::path> inputs;
    for (int n = 0; n < documents; ++n)
        inputs.push_back(dir.write("doc" + std::to_string(n) + ".md", "# Title\n\n" + words(n) + "\n"));
    ProgramService service(pandoc_service_program);
    std::vector<std::string> texts(documents);
    const auto convert = [&](int n) {
        try {
            texts[n] = docx_text_by(service, inputs[n], "out.docx");
        } catch (const EngineError& error) {
            texts[n] = error.what();
        }
    };
    {
        std::vector<std::jthread> runs;
        for (int n = 0; n < at_once; ++n)
            runs.emplace_back(convert, n);
    }
    for (int n = at_once; n < documents; ++n)
        convert(n);
    for (int n = 0; n < documents; ++n) {
        EXPECT_NE(texts[n].find(words(n)), std::string::npos) << "document " << n << ": " << texts[n];
        for (int other = 0; other < documents; ++other) {
            if (other != n) EXPECT_EQ(texts[n].find(words(other)), std::string::npos) << n << " has " << other;
        }
    }
}

// The niceness of each thread of the process.
std::vector<int> thread_niceness(pid_t process)
{
    std::vector<int> niceness;
    std::error_code gone;
    for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(process) / "task", gone)) {
        errno = 0;
        const int value = ::getpriority(PRIO_PROCESS, static_cast<id_t>(std::stoi(task.path().filename())));
        if (errno == 0) niceness.push_back(value);
    }
    return niceness;
}

// What the service does for itself yields to the user's work; what it is asked to do
// does not, and a process could not raise its own priority back once its warm-up is done.
TEST_F(PandocProgram, AnEarlyStartWarmsUpAtLowPriorityAndConvertsAtNormalPriority)
{
    const int own = ::getpriority(PRIO_PROCESS, 0);
    const int lowered = std::min(19, own + 10);
    ProgramService service(pandoc_service_program);
    service.start_early();
    const int pid = service.service_pid();
    ASSERT_GT(pid, 0);
    service.start_early();
    EXPECT_EQ(service.service_pid(), pid) << "a running service is kept";

    bool warming_at_low_priority = false;
    const auto limit = std::chrono::steady_clock::now() + testing::kEventLimit;
    while (!warming_at_low_priority && std::chrono::steady_clock::now() < limit) {
        for (const pid_t process : testing::process_tree(pid)) {
            for (const int niceness : thread_niceness(process))
                warming_at_low_priority = warming_at_low_priority || niceness == lowered;
        }
        if (!warming_at_low_priority) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(warming_at_low_priority) << "no thread of the service warmed up at low priority";

    EXPECT_NE(docx_text_by(service, input, "first.docx").find("Quarterly Report"), std::string::npos);
    EXPECT_EQ(service.service_pid(), pid) << "the first conversion went to the service started early";
    // Each run's thread is made by the service's main thread, and takes its priority.
    for (const pid_t process : testing::process_tree(pid)) {
        errno = 0;
        const int niceness = ::getpriority(PRIO_PROCESS, static_cast<id_t>(process));
        if (errno == 0) EXPECT_EQ(niceness, own) << "process " << process;
    }
}

// Whether the service has ended, or does within the event limit.
bool service_ends(ProgramService& service)
{
    const auto limit = std::chrono::steady_clock::now() + testing::kEventLimit;
    while (service.service_pid() != 0) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The service holds much memory: once it has had no run for its idle time it is ended,
// and the next run starts it again. A run that takes longer than that is not cut short.
TEST_F(PandocProgram, AServiceWithoutRunsForItsIdleTimeEndsAndTheNextRunStartsItAgain)
{
    const fs::path long_doc = dir.write("long.md", long_markdown(4000));
    ServiceProgram soon_idle = pandoc_service_program;
    soon_idle.idle_stop = std::chrono::milliseconds(200);
    ProgramService service(soon_idle);
    service.start_early();
    const int early = service.service_pid();
    ASSERT_GT(early, 0);
    EXPECT_TRUE(service_ends(service)) << "the service was kept without runs";
    EXPECT_TRUE(testing::process_ends_soon(early));

    EXPECT_NE(docx_text_by(service, long_doc, "long.docx").find("Paragraph 3999"), std::string::npos);
    EXPECT_TRUE(service_ends(service)) << "the service a run started was kept without runs";
    EXPECT_NE(docx_text_by(service, input, "again.docx").find("Quarterly Report"), std::string::npos);
}

TEST_F(PandocProgram, CancellingOrRunningOutOfTimeEndsOnlyThatRun)
{
    const fs::path long_doc = dir.write("long.md", long_markdown(4000));
    run_pandoc(input, dir / "first.html", "markdown", DocFormat::html, {});
    const int pid = ProgramService::pandoc().service_pid();

    std::stop_source stop;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop.request_stop();
    });
    const std::string cancelled = testing::error_text(
        [&] { run_pandoc(long_doc, dir / "cancelled.docx", "markdown", DocFormat::docx, stop.get_token()); });
    canceller.join();
    EXPECT_EQ(cancelled, std::string(EngineError::cancelled().what()));

    // A service of its own, so that the time limit can be short; it reads only what
    // lies in its staging folder, here in a data folder of the test's own.
    const ScopedEnv data_home("XDG_DATA_HOME", (dir / "data").native());
    ProgramService service(pandoc_service_program);
    const fs::path staged_doc = service.staging_folder() / "long.md";
    fs::copy_file(long_doc, staged_doc);
    const std::string timed_out = testing::error_text([&] {
        service.run(pandoc_args(staged_doc, service.staging_folder() / "slow.docx", "markdown", DocFormat::docx),
                    std::chrono::seconds(1), {});
    });
    EXPECT_EQ(timed_out, time_limit_message("Pandoc", std::chrono::seconds(1)));

    EXPECT_EQ(ProgramService::pandoc().service_pid(), pid) << "the shared service kept running";
    run_pandoc(input, dir / "after.html", "markdown", DocFormat::html, {});
    EXPECT_NE(read_file(dir / "after.html").find("Quarterly Report"), std::string::npos);
}

TEST_F(PandocProgram, TooLargeADocumentIsRefusedBeforePandocStarts)
{
    // Generated as ordinary Markdown, over the limit.
    std::string big;
    for (int i = 0; big.size() < 11'200'000; ++i)
        big += "Paragraph " + std::to_string(i) + " says *something*.\n\n";
    big.resize(11'200'000);
    const fs::path doc = dir.write("big.md", big);
    const auto started = std::chrono::steady_clock::now();
    const std::string error =
        testing::error_text([&] { run_pandoc(doc, dir / "big.docx", "markdown", DocFormat::docx, {}); });
    EXPECT_EQ(error, "This document is too large to convert (11.2 MB); the limit is 8 MB.");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "refused before converting";
    EXPECT_FALSE(fs::exists(dir / "big.docx"));
    EXPECT_THROW(pandoc_to_typst(doc, dir / "big.typ", dir / "media", "markdown", {}), EngineError);
}

TEST(PandocInputSize, TheLimitItselfIsAllowed)
{
    ScratchDir dir;
    const fs::path doc = dir.write("edge.md", "");
    fs::resize_file(doc, pandoc_input_limit);
    EXPECT_NO_THROW(check_pandoc_input_size(doc));
    fs::resize_file(doc, pandoc_input_limit + 1);
    EXPECT_EQ(testing::error_text([&] { check_pandoc_input_size(doc); }),
              "This document is too large to convert (8.0 MB); the limit is 8 MB.");
    // A missing input is for pandoc to name.
    EXPECT_NO_THROW(check_pandoc_input_size(dir / "missing.md"));
}

TEST(ProgramService, AMissingServiceIsTheMissingPandocEngine)
{
    ScratchDir empty;
    const ScopedEnv no_programs("RUVO_BIN_DIR", empty.path().native());
    const ScopedEnv no_path("PATH", empty.path().native());
    ProgramService service(pandoc_service_program);
    EXPECT_EQ(testing::error_text([&] { service.run({"--version"}, std::chrono::seconds(60), {}); }),
              engine_missing_message("pandoc"));
}

TEST(SignalEndLine, PutsASignalDeathInWordsAndNothingElse)
{
    const struct {
        int code;
        const char* line;
    } cases[] = {
        {128 + SIGSEGV, "pandoc crashed"},
        {128 + SIGABRT, "pandoc crashed"},
        {128 + SIGKILL,
         "pandoc was stopped from outside this program, most often by the system because the computer ran out of "
         "memory"},
        {128 + SIGTERM, "pandoc was told to stop by another program"},
        {128 + SIGUSR1, "pandoc ended unexpectedly"},
        {1, ""},
        {128, ""},
    };
    for (const auto& test : cases)
        EXPECT_EQ(signal_end_line("pandoc", test.code), test.line) << test.code;
}

} // namespace
} // namespace ruvo
