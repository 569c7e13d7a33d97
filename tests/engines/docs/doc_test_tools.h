#pragma once
// Helpers shared by the document engine tests: the program folder and the poppler
// tools that check the PDFs.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/error.h"
#include "platform/child_process.h"
#include "support/error_text.h"
#include "support/processes.h"
#include "support/waits.h"

namespace ruvo::testing
{

// A job's progress as text: each fraction as the stream writes it ("0.1", "1"), and
// "working" where the job reported none (NaN) while LibreOffice ran.
inline std::vector<std::string> progress_steps(const std::vector<double>& progress)
{
    std::vector<std::string> steps;
    for (const double fraction : progress) {
        std::ostringstream step;
        if (std::isnan(fraction))
            step << "working";
        else
            step << fraction;
        steps.push_back(step.str());
    }
    return steps;
}

// The program folder laid out by scripts/provision-bin, or nothing outside ctest.
inline std::optional<std::filesystem::path> test_programs()
{
    const char* folder = std::getenv("RUVO_TEST_PROGRAMS");
    if (folder == nullptr || !std::filesystem::exists(std::filesystem::path(folder) / "typst")) return std::nullopt;
    return std::filesystem::path(folder);
}

// The standard output of a program that must succeed.
inline std::string program_output(const std::string& program, std::vector<std::string> args)
{
    ChildRunOptions options;
    options.time_limit = testing::kJobLimit;
    const ChildResult result = run_child({program, std::move(args)}, options);
    EXPECT_EQ(result.exit_code, 0) << program;
    return result.stdout_bytes;
}

inline std::string pdf_text(const std::filesystem::path& pdf)
{
    return program_output("/usr/bin/pdftotext", {pdf.native(), "-"});
}

inline std::string pdf_info(const std::filesystem::path& pdf)
{
    return program_output("/usr/bin/pdfinfo", {pdf.native()});
}

// A file of /proc; empty when the process has gone meanwhile (a read then fails).
inline std::string read_proc_file(const std::filesystem::path& file)
{
    std::string bytes;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    return bytes;
}

// The running processes (zombies aside) whose command line holds the text.
inline std::vector<pid_t> processes_with(const std::string& text)
{
    std::vector<pid_t> found;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().native();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string cmdline = read_proc_file(it->path() / "cmdline");
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (cmdline.find(text) != std::string::npos && pid != ::getpid() && !process_is_gone(pid)) found.push_back(pid);
    }
    return found;
}

// A tiny valid PNG (8x8, red), for documents with a picture.
inline std::string tiny_png()
{
    static const char bytes[] =
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x08\x00\x00\x00\x08\x08"
        "\x02\x00\x00\x00\x4b\x6d\x29\xdc\x00\x00\x00\x12\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x80\x15\x61"
        "\x17\x1d\xb4\x12\x00\x28\xff\x3f\xc1\x6e\xec\xdf\x61\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
    return std::string(bytes, sizeof bytes - 1);
}

// Bytes made of stretches, each repeated a number of times, handed to libzip as it reads
// them: a part of gigabytes is never held whole.
struct RepeatedBytes {
    struct Stretch {
        std::string bytes;
        std::uint64_t times = 1;
    };
    std::vector<Stretch> stretches;
    std::uint64_t at = 0;
    zip_error_t error{};

    std::uint64_t size() const
    {
        std::uint64_t total = 0;
        for (const Stretch& stretch : stretches)
            total += stretch.bytes.size() * stretch.times;
        return total;
    }

    // Up to `length` bytes from the current place into `out`.
    std::uint64_t read(char* out, std::uint64_t length)
    {
        std::uint64_t done = 0, start = 0;
        for (const Stretch& stretch : stretches) {
            const std::uint64_t end = start + stretch.bytes.size() * stretch.times;
            while (done < length && at >= start && at < end) {
                const std::uint64_t within = (at - start) % stretch.bytes.size();
                const std::uint64_t n =
                    std::min<std::uint64_t>({length - done, stretch.bytes.size() - within, end - at});
                std::memcpy(out + done, stretch.bytes.data() + within, n);
                done += n;
                at += n;
            }
            start = end;
        }
        return done;
    }

    static zip_int64_t source(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        RepeatedBytes& bytes = *static_cast<RepeatedBytes*>(state);
        switch (command) {
        case ZIP_SOURCE_OPEN:
            bytes.at = 0;
            return 0;
        case ZIP_SOURCE_READ:
            return static_cast<zip_int64_t>(bytes.read(static_cast<char*>(data), length));
        case ZIP_SOURCE_STAT: {
            auto* stat = static_cast<zip_stat_t*>(data);
            zip_stat_init(stat);
            stat->size = bytes.size();
            stat->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&bytes.error, data, length);
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            return 0;
        }
    }
};

// What a Word document written by write_docx holds: `repeats` times `unit` between `head`
// and `tail` in its body, then `photos` pictures of `photo` (a JPEG), a page each under
// a caption, each picture's part padded after the JPEG's end with zero bytes up to
// `photo_size`; with `comment`, a first paragraph that carries a comment in the margin.
struct DocxContent {
    std::string head{}, unit{}, tail{};
    std::uint64_t repeats = 0;
    std::string photo{};
    int photos = 0;
    std::uint64_t photo_size = 0;
    bool comment = false;
};

// Writes the document with every part deflated at the fastest level, as it is streamed:
// a package of a few megabytes can unpack to gigabytes.
inline void write_docx(const std::filesystem::path& path, const DocxContent& content)
{
    constexpr const char* w = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
    constexpr const char* r = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    std::string pictures;
    std::string picture_rels;
    for (int i = 1; i <= content.photos; ++i) {
        const std::string id = std::to_string(i);
        pictures += "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"5486400\" cy=\"4114800\"/><wp:docPr id=\"" + id +
                    "\" name=\"Photo " + id +
                    "\"/><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
                    "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"" +
                    id + "\" name=\"photo" + id +
                    ".jpg\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"rIdPhoto" + id +
                    "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
                    "<a:ext cx=\"5486400\" cy=\"4114800\"/></a:xfrm><a:prstGeom prst=\"rect\"/></pic:spPr></pic:pic>"
                    "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p><w:p><w:r><w:t>Photo " +
                    id + " of the harbour</w:t></w:r></w:p><w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
        picture_rels +=
            "<Relationship Id=\"rIdPhoto" + id + "\" Type=\"" + r + "/image\" Target=\"media/photo" + id + ".jpg\"/>";
    }
    RepeatedBytes document{
        {{std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document "
                      "xmlns:w=\"") +
              w + "\" xmlns:r=\"" + r +
              "\" xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
              "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
              "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><w:body>" +
              (content.comment ? "<w:p><w:commentRangeStart w:id=\"0\"/><w:r><w:t>The harbour "
                                 "numbers look fine.</w:t></w:r><w:commentRangeEnd w:id=\"0\"/>"
                                 "<w:r><w:commentReference w:id=\"0\"/></w:r></w:p>"
                               : "") +
              content.head,
          1},
         {content.unit.empty() ? std::string(" ") : content.unit, content.repeats},
         {content.tail + pictures + "</w:body></w:document>", 1}}};
    const std::string types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "<Override PartName=\"/word/comments.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml\"/></Types>";
    const std::string comments = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                                             "<w:comments xmlns:w=\"") +
                                 w +
                                 "\"><w:comment w:id=\"0\" w:author=\"Ann\"><w:p><w:r><w:t>Checked</w:t></w:r></w:p>"
                                 "</w:comment></w:comments>";
    if (content.comment)
        picture_rels +=
            std::string("<Relationship Id=\"rIdComments\" Type=\"") + r + "/comments\" Target=\"comments.xml\"/>";
    const std::string rels = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                                         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                                         "relationships\"><Relationship Id=\"rId1\" Type=\"") +
                             r + "/officeDocument\" Target=\"word/document.xml\"/></Relationships>";
    const std::string document_rels = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                                      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                                      "relationships\">" +
                                      picture_rels + "</Relationships>";
    std::vector<RepeatedBytes> photos(static_cast<std::size_t>(content.photos));
    for (RepeatedBytes& photo : photos) {
        const std::uint64_t padding =
            content.photo_size > content.photo.size() ? content.photo_size - content.photo.size() : 0;
        photo.stretches = {{content.photo, 1}, {std::string(4096, '\0'), padding / 4096}};
    }

    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr);
    const auto add = [&](const std::string& name, zip_source_t* source) {
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, 0);
        ASSERT_GE(index, 0) << name;
        // The fastest deflate: repeated bytes shrink as well at any level.
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
    };
    add("[Content_Types].xml", zip_source_buffer(archive, types.data(), types.size(), 0));
    add("_rels/.rels", zip_source_buffer(archive, rels.data(), rels.size(), 0));
    add("word/_rels/document.xml.rels", zip_source_buffer(archive, document_rels.data(), document_rels.size(), 0));
    add("word/document.xml", zip_source_function(archive, RepeatedBytes::source, &document));
    if (content.comment) add("word/comments.xml", zip_source_buffer(archive, comments.data(), comments.size(), 0));
    for (std::size_t i = 0; i < photos.size(); ++i)
        add("word/media/photo" + std::to_string(i + 1) + ".jpg",
            zip_source_function(archive, RepeatedBytes::source, &photos[i]));
    ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

// A Word document of one paragraph holding one run of `run_bytes` letters: a package of
// a few hundred kilobytes that unpacks to the run's size.
inline void write_docx_with_long_run(const std::filesystem::path& path, std::uint64_t run_bytes)
{
    write_docx(path, DocxContent{"<w:p><w:r><w:t>", "a", "</w:t></w:r></w:p>", run_bytes});
}

// A Word document of `bytes` of paragraphs of a sentence each, as long documents are, and
// with `comment` a comment on its first paragraph.
inline void write_docx_of_paragraphs(const std::filesystem::path& path, std::uint64_t bytes, bool comment = false)
{
    const std::string paragraph = "<w:p><w:r><w:t>The harbour master counted the boats that came in before the "
                                  "storm, one by one, and wrote each name down.</w:t></w:r></w:p>";
    write_docx(path, DocxContent{.unit = paragraph, .repeats = bytes / paragraph.size(), .comment = comment});
}

} // namespace ruvo::testing
