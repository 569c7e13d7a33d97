// LibreOffice kept warm, with the real office: the suite shares one warm worker as far as
// it can, since every fresh one costs seconds.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <regex>
#include <thread>

#include "engines/docs/doc_test_tools.h"
#include "engines/docs/docs_job.h"
#include "engines/programs/libreoffice.h"
#include "engines/programs/libreoffice_profile.h"
#include "engines/programs/libreoffice_suite.h"
#include "engines/programs/office_worker_pool.h"
#include "engines/programs/program_runner.h"
#include "fs/outputs.h"
#include "platform/folders.h"
#include "platform/program_search.h"
#include "runtime/machine_share.h"
#include "sheets/write.h"
#include "support/held_memory.h"
#include "support/picture_tools.h"
#include "support/processes.h"
#include "support/scratch_dir.h"
#include "support/waits.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ScopedEnv;

// The documents the worker hangs on when they are opened (a switch of the worker's own).
constexpr const char* hang_marker = "hangs-office";

std::string markdown(int paragraphs)
{
    std::string text = "# Quarterly Report\n\nThe *harbour* numbers look fine.\n\n";
    for (int i = 0; i < paragraphs; ++i)
        text += "Paragraph " + std::to_string(i) + " says the same thing once more, with **feeling**.\n\n";
    return text;
}

OfficeConversion pdf_conversion(const fs::path& input, const fs::path& output)
{
    return office_conversion(input, output, "pdf", std::nullopt).value();
}

std::string page_count(const fs::path& pdf)
{
    static const std::regex pages(R"(Pages:\s+(\d+))");
    std::smatch match;
    const std::string info = testing::pdf_info(pdf);
    return std::regex_search(info, match, pages) ? match[1].str() : "none";
}

class WarmOffice : public testing::LibreOfficeSuite
{
  protected:
    static void SetUpTestSuite()
    {
        LibreOfficeSuite::SetUpTestSuite();
        if (!soffice) return;
        env.push_back(std::make_unique<ScopedEnv>("RUVO_OFFICE_WORKER_HANG_ON", hang_marker));
        if (!warm_office_for(*soffice)) return;
        warm_available = true;

        // The documents: pandoc's DOCX, ODT and PPTX, our own XLSX.
        const fs::path source = dir->write("fixture/report.md", markdown(60));
        for (const char* name : {"report.docx", "report.odt", "slides.pptx"}) {
            testing::program_output("/usr/bin/pandoc", {source.native(), "-o", (*dir / "fixture" / name).native()});
        }
        write_xlsx({Sheet{"Numbers", {{Cell::text("Oslo"), Cell::number(700000)}, {Cell::text("Bergen")}}}},
                   *dir / "fixture" / "book.xlsx");
        long_docx = *dir / "fixture" / "long.docx";
        const fs::path long_source = dir->write("fixture/long.md", markdown(20000));
        testing::program_output("/usr/bin/pandoc", {long_source.native(), "-o", long_docx.native()});
    }

    static void TearDownTestSuite()
    {
        stop_office_workers();
        LibreOfficeSuite::TearDownTestSuite();
    }

    void SetUp() override
    {
        LibreOfficeSuite::SetUp();
        if (IsSkipped()) return;
        if (!warm_available) GTEST_SKIP() << "this LibreOffice cannot be kept warm";
    }

    // The input to a PDF in `out` the way a job does it: a temporary output, a work
    // folder, the final name. The error's text, or "" on success.
    static std::string to_pdf(const fs::path& input, const fs::path& out, std::stop_token stop = {})
    {
        fs::create_directories(out);
        return testing::error_text([&] {
            TempFile temp = new_temp_output(out);
            {
                const WorkDir work;
                libreoffice_to_pdf(*soffice, input, temp.path(), work.path(), stop);
            }
            persist_unique_name(std::move(temp), out, input.stem().native(), "pdf");
        });
    }

    // A document job to PDF of the input into `out`, as the queue runs it: its outputs, or
    // the error's text.
    static std::string docs_job_to_pdf(const fs::path& input, const fs::path& out, JobOutputs& outputs)
    {
        fs::create_directories(out);
        JobContext job;
        job.job.inputs = {input.native()};
        job.job.output_dir = out.native();
        job.progress = [](double) {};
        return testing::error_text([&] { outputs = run_docs_job(DocOptions{}, PdfRoutes{}, job); });
    }

    static std::vector<int> warm_pids() { return warm_office_for(*soffice)->worker_pids(); }

    // Waits until a warm worker of the program runs; its process id.
    static int wait_for_worker()
    {
        const auto deadline = std::chrono::steady_clock::now() + testing::kJobLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (const auto pids = warm_pids(); !pids.empty()) return pids.front();
            std::this_thread::sleep_for(5ms);
        }
        return 0;
    }

    // After a worker was ended: no process on our profiles, no work folder left.
    static void expect_no_worker_left()
    {
        EXPECT_EQ(testing::processes_with(profile), std::vector<pid_t>{});
        EXPECT_EQ(testing::names_in(*dir / "tmp"), std::vector<std::string>{});
    }

    static inline bool warm_available = false;
    static inline fs::path long_docx;
};

TEST_F(WarmOffice, OutputsEqualThoseOfThePerFileRun)
{
    for (const char* name : {"report.docx", "report.odt", "book.xlsx", "slides.pptx"}) {
        SCOPED_TRACE(name);
        const fs::path input = *dir / "fixture" / name;
        ASSERT_EQ(to_pdf(input, *dir / "warm"), "");
        const fs::path warm_pdf = *dir / "warm" / (input.stem().native() + ".pdf");

        const WorkDir work;
        const fs::path cold_pdf = run_soffice(*soffice, input, work.path(), "pdf", std::nullopt, {});
        ASSERT_TRUE(fs::exists(cold_pdf));

        EXPECT_EQ(page_count(warm_pdf), page_count(cold_pdf));
        EXPECT_EQ(testing::pdf_text(warm_pdf), testing::pdf_text(cold_pdf));
        fs::remove(warm_pdf);
    }
    // One warm worker did all of them, and stays for the next conversion.
    EXPECT_EQ(warm_pids().size(), 1u);
}

// Documents with comments in their margins, which LibreOfficeKit's own loading refuses:
// a user manual LibreOffice 5 saved and pandoc's DOCX with one comment. The warm office
// converts them as soffice does, every page.
TEST_F(WarmOffice, DocumentsWithCommentsBecomeAllTheirPages)
{
    const fs::path source = dir->write("noted/noted.md", "The [harbour]{.comment-start id=\"1\" author=\"Ann\"}checked"
                                                         "[]{.comment-end id=\"1\"} numbers look fine.\n");
    const fs::path noted = *dir / "noted" / "noted.docx";
    testing::program_output("/usr/bin/pandoc", {source.native(), "-o", noted.native()});
    const struct {
        fs::path input;
        std::string pages, text;
    } cases[] = {
        {fs::path(RUVO_TEST_FIXTURES_DIR) / "office" / "odt-manual-72-pages.odt", "72", "Gutenprint"},
        {noted, "1", "numbers look fine"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        JobOutputs outputs;
        ASSERT_EQ(docs_job_to_pdf(c.input, *dir / "noted-out", outputs), "");
        ASSERT_EQ(outputs.size(), 1u);
        EXPECT_EQ(page_count(outputs.front()), c.pages);
        EXPECT_NE(testing::pdf_text(outputs.front()).find(c.text), std::string::npos);
    }
}

TEST_F(WarmOffice, ADocumentLibreOfficeCannotReadFailsAndTheNextOneConverts)
{
    const fs::path broken = dir->write("broken/report.docx", "PK\x03\x04 not really a zip");
    EXPECT_EQ(to_pdf(broken, *dir / "broken-out"),
              "LibreOffice did not produce a PDF. The file may be damaged or password-protected.");
    EXPECT_EQ(testing::names_in(*dir / "broken-out"), std::vector<std::string>{});
    EXPECT_EQ(to_pdf(*dir / "fixture" / "report.odt", *dir / "after-broken"), "");
}

TEST_F(WarmOffice, ACancelLeavesNoProcessPartFileOrWorkFolderAndTheNextConversionSucceeds)
{
    const fs::path out = *dir / "cancel-out";
    std::stop_source stop;
    std::string error;
    std::jthread job([&] { error = to_pdf(long_docx, out, stop.get_token()); });
    const int pid = wait_for_worker();
    ASSERT_NE(pid, 0);
    // Into the conversion itself: LibreOffice is laying the long document out.
    std::this_thread::sleep_for(1500ms);
    stop.request_stop();
    job.join();
    EXPECT_EQ(error, "Cancelled");
    EXPECT_TRUE(testing::process_ends_soon(pid));
    EXPECT_EQ(testing::names_in(out), std::vector<std::string>{});
    expect_no_worker_left();

    EXPECT_EQ(to_pdf(*dir / "fixture" / "report.docx", out), "");
    EXPECT_NE(testing::pdf_text(out / "report.pdf").find("harbour"), std::string::npos);
}

TEST_F(WarmOffice, AWorkerKilledFromOutsideFailsItsJobAndIsReplaced)
{
    const fs::path out = *dir / "killed-out";
    std::string error;
    std::jthread job([&] { error = to_pdf(long_docx, out); });
    const int pid = wait_for_worker();
    ASSERT_NE(pid, 0);
    std::this_thread::sleep_for(500ms);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    job.join();
    EXPECT_EQ(error,
              "LibreOffice was stopped from outside this program, most often by the system because the computer ran "
              "out of memory while converting this file. Try again; if it happens again, the file may be damaged.");
    EXPECT_EQ(testing::names_in(out), std::vector<std::string>{});
    expect_no_worker_left();

    EXPECT_EQ(to_pdf(*dir / "fixture" / "book.xlsx", out), "");
    EXPECT_NE(testing::pdf_text(out / "book.pdf").find("Oslo"), std::string::npos);
    const auto now = warm_pids();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_NE(now.front(), pid);

    // Killed while idle, it is replaced before the next job, which never sees it.
    ASSERT_EQ(::kill(now.front(), SIGKILL), 0);
    EXPECT_TRUE(testing::process_ends_soon(now.front()));
    EXPECT_EQ(to_pdf(*dir / "fixture" / "report.odt", out), "");
    EXPECT_TRUE(fs::exists(out / "report.pdf"));
}

// A pool of its own with a short time limit; the worker hangs on the marked document. The limit
// also holds the first conversion, which starts the office: it leaves room for that on a busy
// machine under the address sanitizer (20 s did not, at a load of 40).
TEST_F(WarmOffice, ADocumentThatHangsIsStoppedAtTheTimeLimitAndTheNextOneConverts)
{
    constexpr auto limit = 60s;
    OfficeWorkerPool pool(OfficePoolSettings{find_program("ruvo-office-worker"), "/usr/lib/libreoffice/program",
                                             *dir / "hang-profile", 1, 100, limit});
    const fs::path out = *dir / "hang-out";
    fs::create_directories(out);
    const auto convert = [&](const fs::path& input) {
        return testing::error_text(
            [&] { pool.convert(pdf_conversion(input, out / (input.stem().native() + ".pdf")), {}); });
    };
    ASSERT_EQ(convert(*dir / "fixture" / "report.odt"), ""); // warm: loading the office is not timed

    const fs::path hangs = *dir / "fixture" / (std::string(hang_marker) + ".odt");
    fs::copy_file(*dir / "fixture" / "report.odt", hangs, fs::copy_options::overwrite_existing);
    const int pid = pool.worker_pids().at(0);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(convert(hangs), time_limit_message("LibreOffice", limit));
    EXPECT_LT(std::chrono::steady_clock::now() - started, limit + 10s);
    EXPECT_TRUE(testing::process_ends_soon(pid));
    EXPECT_EQ(pool.worker_pids(), std::vector<int>{});

    EXPECT_EQ(convert(*dir / "fixture" / "book.xlsx"), "");
    EXPECT_TRUE(fs::exists(out / "book.pdf"));
}

// A pool of its own whose workers may take 2 GiB of a budget of 8: while a conversion runs
// (the worker hangs on the document until it is stopped), a job that starts beside it is
// handed the 6 GiB it leaves; once it has ended, the whole budget.
TEST_F(WarmOffice, AConversionHoldsItsWorkersLimitOfTheJobsBudgetWhileItConverts)
{
    constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
    const MachineBudget budget{8 * kGiB, 4};
    MachineShares machine;
    OfficePoolSettings settings{find_program("ruvo-office-worker"),
                                "/usr/lib/libreoffice/program",
                                *dir / "share-profile",
                                1,
                                100,
                                testing::kJobLimit};
    settings.memory_limit = 2 * kGiB;
    settings.machine = &machine;
    OfficeWorkerPool pool(settings);
    const fs::path out = *dir / "share-out";
    fs::create_directories(out);
    const fs::path hangs = *dir / "fixture" / (std::string(hang_marker) + "-share.odt");
    fs::copy_file(*dir / "fixture" / "report.odt", hangs, fs::copy_options::overwrite_existing);

    std::stop_source stop;
    std::string error;
    std::jthread converting([&] {
        error = testing::error_text([&] { pool.convert(pdf_conversion(hangs, out / "hangs.pdf"), stop.get_token()); });
    });
    EXPECT_EQ(testing::job_bytes_once_held(machine, budget, 4), 6 * kGiB);
    stop.request_stop();
    converting.join();
    EXPECT_EQ(error, "Cancelled");
    EXPECT_EQ(testing::job_bytes(machine, budget, 4), budget.memory);
}

// A pool of its own whose workers may take 1 GiB, and a Word document of a few hundred
// kilobytes whose one run of 400 MB LibreOffice reads into more than that: the conversion
// fails in the words of the memory limit, the worker never grows past the limit, and the
// next document converts on a fresh worker.
TEST_F(WarmOffice, ADocumentPastTheMemoryLimitFailsInWordsAndTheWorkerStaysWithinIt)
{
    constexpr std::uint64_t limit = std::uint64_t{1} << 30;
    OfficePoolSettings settings{find_program("ruvo-office-worker"),
                                "/usr/lib/libreoffice/program",
                                *dir / "memory-profile",
                                1,
                                100,
                                testing::kJobLimit};
    settings.memory_limit = limit;
    OfficeWorkerPool pool(settings);
    const fs::path out = *dir / "memory-out";
    fs::create_directories(out);
    const fs::path run = *dir / "fixture" / "long-run.docx";
    testing::write_docx_with_long_run(run, 400'000'000);

    std::atomic<bool> done = false;
    std::atomic<std::uint64_t> peak = 0; // the worker's largest resident size seen, in bytes
    std::jthread watch([&] {
        while (!done) {
            // The worker inside its sandbox, and the sandbox around it.
            for (const pid_t pid : testing::processes_with("memory-profile-warm0")) {
                const std::string status = testing::read_proc_file("/proc/" + std::to_string(pid) + "/status");
                const std::size_t at = status.find("VmHWM:");
                if (at != std::string::npos)
                    peak = std::max<std::uint64_t>(peak, std::stoull(status.substr(at + 6)) * 1024);
            }
            std::this_thread::sleep_for(20ms);
        }
    });
    const std::string error = testing::error_text([&] { pool.convert(pdf_conversion(run, out / "long-run.pdf"), {}); });
    done = true;
    watch.join();
    EXPECT_EQ(error, "this document needs more memory than the app allows");
    EXPECT_GT(peak.load(), std::uint64_t{256} << 20) << "the worker was never seen at work";
    EXPECT_LE(peak.load(), limit);
    EXPECT_EQ(pool.worker_pids(), std::vector<int>{});
    EXPECT_EQ(testing::names_in(out), std::vector<std::string>{});

    EXPECT_TRUE(pool.convert(pdf_conversion(*dir / "fixture" / "report.odt", out / "report.pdf"), {}));
    EXPECT_NE(testing::pdf_text(out / "report.pdf").find("harbour"), std::string::npos);
}

// A photo report whose 130 photos unpack to 520 MB beside a few kilobytes of captions:
// LibreOffice parses the captions and draws each photo, one a page.
TEST_F(WarmOffice, APhotoReportOfHalfAGigabyteBecomesAllItsPages)
{
    const fs::path photo = testing::magick({"-size", "320x240", "gradient:navy-gold", (*dir / "photo.jpg").native()});
    const fs::path report = *dir / "photos" / "report.docx";
    fs::create_directories(report.parent_path());
    testing::write_docx(
        report, testing::DocxContent{.photo = testing::read_file(photo), .photos = 130, .photo_size = 4'000'000});
    JobOutputs outputs;
    ASSERT_EQ(docs_job_to_pdf(report, *dir / "photos-out", outputs), "");
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(page_count(outputs.front()), "130");
    EXPECT_NE(testing::pdf_text(outputs.front()).find("Photo 130 of the harbour"), std::string::npos);
    // Two lines of heading, then a line for each picture drawn.
    const std::string images = testing::program_output("/usr/bin/pdfimages", {"-list", outputs.front().native()});
    EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 2 + 130);
}

// What the warm office refuses (a document with a comment) soffice converts on its own,
// under a memory limit too: under 300 MiB, a commented document of 20 MB of paragraphs,
// which LibreOffice reads into more, fails in words that name both possible causes, and a
// short commented document converts.
TEST_F(WarmOffice, SofficeOnItsOwnStaysWithinItsMemoryLimit)
{
    constexpr std::uint64_t limit = std::uint64_t{300} << 20;
    const fs::path large = *dir / "noted-large" / "large.docx";
    const fs::path small = *dir / "noted-small" / "small.docx";
    fs::create_directories(large.parent_path());
    fs::create_directories(small.parent_path());
    testing::write_docx_of_paragraphs(large, 20'000'000, true);
    testing::write_docx_of_paragraphs(small, 10'000, true);
    const fs::path out = *dir / "noted-limit-out";
    fs::create_directories(out);
    EXPECT_FALSE(warm_office_for(*soffice)->convert(pdf_conversion(small, out / "small.pdf"), {}));

    {
        const WorkDir work;
        EXPECT_EQ(
            testing::error_text([&] { run_soffice(*soffice, large, work.path(), "pdf", std::nullopt, {}, limit); }),
            "this document is damaged or needs more memory than the app allows");
    }
    const WorkDir work;
    const fs::path pdf = run_soffice(*soffice, small, work.path(), "pdf", std::nullopt, {}, limit);
    EXPECT_NE(testing::pdf_text(pdf).find("The harbour numbers look fine."), std::string::npos);
}

TEST_F(WarmOffice, TwoSlotsConvertAtOnceEachWithItsOwnProfile)
{
    OfficeWorkerPool pool(OfficePoolSettings{find_program("ruvo-office-worker"), "/usr/lib/libreoffice/program",
                                             *dir / "pair-profile", 2, 100, 120s});
    const fs::path out = *dir / "pair-out";
    fs::create_directories(out);
    std::string errors[2];
    {
        std::jthread first([&] {
            errors[0] = testing::error_text(
                [&] { pool.convert(pdf_conversion(*dir / "fixture" / "report.docx", out / "a.pdf"), {}); });
        });
        std::jthread second([&] {
            errors[1] = testing::error_text(
                [&] { pool.convert(pdf_conversion(*dir / "fixture" / "report.odt", out / "b.pdf"), {}); });
        });
    }
    EXPECT_EQ(errors[0], "");
    EXPECT_EQ(errors[1], "");
    EXPECT_EQ(pool.worker_pids().size(), 2u);
    EXPECT_TRUE(fs::is_directory(*dir / "pair-profile-warm0"));
    EXPECT_TRUE(fs::is_directory(*dir / "pair-profile-warm1"));
    for (const char* name : {"a.pdf", "b.pdf"})
        EXPECT_NE(testing::pdf_text(out / name).find("harbour"), std::string::npos) << name;
}

// LibreOffice notes its first start on a profile only once it has shown a document and
// then written its settings, which a worker, always killed, rarely lives to do; and until
// it is noted every start on the profile does the first start's work again (seconds).
// A profile a worker used once holds the note, whatever became of the worker.
TEST_F(WarmOffice, AProfileUsedOnceHoldsLibreOfficesFirstStart)
{
    const std::optional<std::string> version = libreoffice_version(soffice_install_folder(*soffice));
    ASSERT_TRUE(version) << "the installation does not tell its version";
    const std::string noted = "<prop oor:name=\"ooSetupLastVersion\" oor:op=\"fuse\"><value>" + *version + "</value>";
    OfficeWorkerPool pool(OfficePoolSettings{find_program("ruvo-office-worker"), "/usr/lib/libreoffice/program",
                                             *dir / "used-profile", 1, 100, testing::kJobLimit});
    const fs::path settings = libreoffice_settings_file(*dir / "used-profile-warm0");
    const fs::path out = *dir / "used-out";
    fs::create_directories(out);

    EXPECT_TRUE(pool.convert(pdf_conversion(*dir / "fixture" / "report.docx", out / "a.pdf"), {}));
    const std::vector<int> first = pool.worker_pids();
    ASSERT_EQ(first.size(), 1u);
    pool.stop_all();
    EXPECT_TRUE(testing::process_ends_soon(first.front()));
    EXPECT_NE(testing::read_file(settings).find(noted), std::string::npos);

    // The next start on the used profile converts, and the note stays.
    EXPECT_TRUE(pool.convert(pdf_conversion(*dir / "fixture" / "report.odt", out / "b.pdf"), {}));
    EXPECT_NE(testing::pdf_text(out / "b.pdf").find("harbour"), std::string::npos);
    pool.stop_all();
    EXPECT_NE(testing::read_file(settings).find(noted), std::string::npos);
}

} // namespace
} // namespace ruvo
