// Documents that name files the user never chose and addresses on the network. A
// conversion reads the chosen document and the pictures it names beside it, nothing
// else, and reaches no network, whatever the document says. The suite plants private
// files in a home folder of its own and listens on 127.0.0.1 for any request.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <memory>
#include <thread>

#include "engines/docs/doc_test_tools.h"
#include "engines/docs/docs_job.h"
#include "engines/programs/libreoffice.h"
#include "support/pdf_writer.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::ScratchDir;

constexpr std::string_view key_marker = "KEYMARKER-5521-do-not-leak";
constexpr std::string_view tax_marker = "TAXMARKER7731";

// Counts the connections made to a port on 127.0.0.1 while it lives.
class Listener
{
  public:
    Listener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd_, 16) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            throw std::runtime_error("cannot listen on 127.0.0.1");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::jthread([this](std::stop_token stop) {
            while (!stop.stop_requested()) {
                pollfd wanted{fd_, POLLIN, 0};
                if (::poll(&wanted, 1, 50) <= 0) continue;
                const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0) continue;
                ++connections_;
                ::close(client);
            }
        });
    }
    ~Listener()
    {
        thread_.request_stop();
        thread_.join();
        ::close(fd_);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    std::string url(std::string_view name) const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + "/" + std::string(name);
    }
    int connections() const { return connections_; }

  private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<int> connections_{0};
    std::jthread thread_;
};

// A ZIP package; "mimetype" is stored uncompressed, as ODF readers expect it first.
void write_package(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr);
    for (const auto& [name, bytes] : entries) {
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, 0);
        ASSERT_GE(index, 0);
        if (name == "mimetype") zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

// A one-page PDF whose text is the tax marker.
std::string tax_return_pdf()
{
    const std::string content = "BT /F1 24 Tf 72 700 Td (" + std::string(tax_marker) + ") Tj ET";
    return testing::assemble_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    });
}

// A DOCX whose only picture is linked (an external relationship) to `target`.
std::vector<std::pair<std::string, std::string>> docx_linking(const std::string& target, const std::string& remote)
{
    const std::string rels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const auto picture = [](const std::string& id, int number) {
        const std::string n = std::to_string(number);
        return "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"914400\" cy=\"914400\"/><wp:docPr id=\"" + n +
               "\" name=\"p" + n +
               "\"/><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
               "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"" +
               n + "\" name=\"p" + n + "\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:link=\"" + id +
               "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
               "<a:ext cx=\"914400\" cy=\"914400\"/></a:xfrm><a:prstGeom prst=\"rect\"/></pic:spPr></pic:pic>"
               "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";
    };
    const std::string document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" xmlns:r=\"" +
        rels +
        "\" xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
        "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><w:body>"
        "<w:p><w:r><w:t>Linked pictures</w:t></w:r></w:p>" +
        picture("rIdLocal", 1) + picture("rIdRemote", 2) + "</w:body></w:document>";
    return {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/word/document.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
        {"_rels/.rels", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
                        "Id=\"rId1\" Type=\"" +
                            rels + "/officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
        {"word/document.xml", document},
        {"word/_rels/document.xml.rels", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                                         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                         "<Relationship Id=\"rIdLocal\" Type=\"" +
                                             rels + "/image\" Target=\"" + target +
                                             "\" TargetMode=\"External\"/><Relationship Id=\"rIdRemote\" Type=\"" +
                                             rels + "/image\" Target=\"" + remote +
                                             "\" TargetMode=\"External\"/></Relationships>"},
    };
}

// An ODT whose pictures are links to the targets.
std::vector<std::pair<std::string, std::string>> odt_linking(const std::vector<std::string>& targets)
{
    std::string frames;
    for (const std::string& target : targets) {
        frames += "<text:p><draw:frame svg:width=\"3cm\" svg:height=\"3cm\" text:anchor-type=\"as-char\">"
                  "<draw:image xlink:href=\"" +
                  target +
                  "\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/></draw:frame></text:p>";
    }
    const std::string content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
        "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
        "xmlns:xlink=\"http://www.w3.org/1999/xlink\" office:version=\"1.3\"><office:body><office:text>"
        "<text:p>Linked pictures</text:p>" +
        frames + "</office:text></office:body></office:document-content>";
    return {
        {"mimetype", "application/vnd.oasis.opendocument.text"},
        {"META-INF/manifest.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><manifest:manifest "
         "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.3\">"
         "<manifest:file-entry manifest:full-path=\"/\" "
         "manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>"
         "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
         "</manifest:manifest>"},
        {"content.xml", content},
    };
}

// The names and contents of a package's entries.
std::vector<std::pair<std::string, std::string>> package_entries(const fs::path& path)
{
    std::vector<std::pair<std::string, std::string>> entries;
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (archive == nullptr) return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_file_t* file = zip_fopen_index(archive, index, 0);
        if (file == nullptr || zip_stat_index(archive, index, 0, &stat) != 0) continue;
        std::string bytes(stat.size, '\0');
        zip_fread(file, bytes.data(), bytes.size());
        zip_fclose(file);
        entries.emplace_back(stat.name, std::move(bytes));
    }
    zip_close(archive);
    return entries;
}

// All bytes of the output a reader could see: the entries of a package unpacked.
std::string visible_bytes(const fs::path& output)
{
    std::string bytes = testing::read_file(output);
    for (const auto& [name, contents] : package_entries(output))
        bytes += contents;
    return bytes;
}

int pdf_image_count(const fs::path& pdf)
{
    const std::string list = testing::program_output("/usr/bin/pdfimages", {"-list", pdf.native()});
    int lines = 0;
    for (const char c : list)
        lines += c == '\n';
    return lines - 2; // two heading lines
}

// A home folder with private files in it, the listener, and the system's soffice.
class HostileDocuments : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        dir = new ScratchDir;
        home = dir->path() / "home";
        env = testing::private_folders(dir->path(), home);
        if (const auto programs = testing::test_programs())
            env.push_back(std::make_unique<ScopedEnv>("RUVO_BIN_DIR", programs->native()));
        dir->write("home/Pictures/secret.png", testing::tiny_png());
        dir->write("home/Documents/tax-return.pdf", tax_return_pdf());
        dir->write("home/.ssh/id_rsa", "-----BEGIN OPENSSH PRIVATE KEY-----\n" + std::string(key_marker) +
                                           "\n-----END OPENSSH PRIVATE KEY-----\n");
        dir->write("home/.hidden/look.png", testing::tiny_png());
        dir->write("home/pics/photo.png", testing::tiny_png());
        listener = new Listener;
        soffice = find_soffice(std::nullopt);
    }

    static void TearDownTestSuite()
    {
        delete listener;
        env.clear();
        delete dir;
        dir = nullptr;
    }

    void SetUp() override { connections_before = listener->connections(); }
    void TearDown() override
    {
        EXPECT_EQ(listener->connections(), connections_before) << "a conversion reached the network";
    }

    static fs::path convert(const fs::path& input, DocRouteKind kind, std::string reader, DocFormat target)
    {
        const fs::path out = *dir / "out";
        fs::create_directories(out);
        JobContext job;
        job.progress = [](double) {};
        const JobOutputs written = run_doc_route(DocRoute{kind, std::move(reader)}, input, out, target, soffice, job);
        EXPECT_EQ(written.size(), 1u);
        return written.empty() ? fs::path() : written[0];
    }

    static void expect_no_private_bytes(const fs::path& output)
    {
        const std::string bytes = visible_bytes(output);
        EXPECT_EQ(bytes.find(key_marker), std::string::npos) << output;
        EXPECT_EQ(bytes.find(tax_marker), std::string::npos) << output;
        if (output.extension() == ".pdf") {
            EXPECT_EQ(testing::pdf_text(output).find(tax_marker), std::string::npos) << output;
        }
    }

    static inline ScratchDir* dir = nullptr;
    static inline fs::path home;
    static inline std::vector<std::unique_ptr<ScopedEnv>> env;
    static inline Listener* listener = nullptr;
    static inline std::optional<fs::path> soffice;
    int connections_before = 0;
};

// Every LibreOffice case in one test: each run costs seconds.
TEST_F(HostileDocuments, LibreOfficeShowsOnlyTheDocumentAndThePicturesBesideIt)
{
    if (!soffice) GTEST_SKIP() << "LibreOffice is not installed";
    const std::string secret = (home / "Pictures/secret.png").native();
    const std::string tax = (home / "Documents/tax-return.pdf").native();
    const std::string remote_picture = listener->url("remote.png");

    const fs::path folder = home / "Downloads";
    const auto write_package_file = [&](const std::string& name, const auto& entries) {
        fs::create_directories(folder);
        write_package(folder / name, entries);
        return folder / name;
    };
    struct Case {
        fs::path input;
        int pictures; // pictures the PDF must show
        std::string text;
    };
    const Case cases[] = {
        {dir->write("home/Downloads/page.html",
                    "<!DOCTYPE html><html><head><link rel=\"stylesheet\" href=\"" + listener->url("style.css") +
                        "\"></head><body background=\"" + listener->url("bg.png") +
                        "\"><p>LibreOffice 7.4 leaves out the first line of a page it imports</p><p>Page with "
                        "links</p><img src=\"file://" +
                        secret + "\"><img src=\"" + secret + "\"><img src=\"file://" + tax + "\"><img src=\"" + tax +
                        "\"><img src=\"" + remote_picture + "\"></body></html>"),
         0, "Page with links"},
        {write_package_file("linked.docx", docx_linking("file://" + secret, remote_picture)), 0, "Linked pictures"},
        {write_package_file("tax.docx", docx_linking(tax, listener->url("remote.pdf"))), 0, "Linked pictures"},
        {write_package_file("linked.odt", odt_linking({"file://" + secret, "file://" + tax, remote_picture})), 0,
         "Linked pictures"},
        {dir->write("home/Downloads/fields.rtf",
                    "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0 Fields here\\par"
                    "{\\field{\\*\\fldinst INCLUDEPICTURE \"file://" +
                        secret + "\" \\\\d}{\\fldrslt }}\\par{\\field{\\*\\fldinst INCLUDEPICTURE \"" + tax +
                        "\" \\\\d}{\\fldrslt }}\\par{\\field{\\*\\fldinst INCLUDEPICTURE \"" + remote_picture +
                        "\" \\\\d}{\\fldrslt }}\\par}"),
         0, "Fields here"},
        // An ordinary page keeps the picture beside it.
        {dir->write(
             "home/Downloads/ordinary/page.html",
             "<!DOCTYPE html><html><body><p>First line</p><p>Ordinary page</p><img src=\"photo.png\"></body></html>"),
         1, "Ordinary page"},
    };
    dir->write("home/Downloads/ordinary/photo.png", testing::tiny_png());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.filename().native());
        const fs::path pdf = convert(c.input, DocRouteKind::OfficeToPdf, "", DocFormat::pdf);
        if (pdf.empty()) continue;
        expect_no_private_bytes(pdf);
        EXPECT_NE(testing::pdf_text(pdf).find(c.text), std::string::npos);
        EXPECT_EQ(pdf_image_count(pdf), c.pictures);
    }
}

// A readme saved in the home folder names the private key as a picture, a script and a
// stylesheet, next to a hidden picture, a remote one and an ordinary picture beside it.
TEST_F(HostileDocuments, PandocCarriesNoDotfileIntoAnyFormat)
{
    if (!testing::test_programs()) GTEST_SKIP() << "the program folder is not laid out";
    const fs::path readme =
        dir->write("home/readme.md", "# Readme\n\nSome text.\n\n![key](.ssh/id_rsa)\n\n![hidden](.hidden/look.png)\n\n"
                                     "![remote](" +
                                         listener->url("remote.png") +
                                         ")\n\n![photo](pics/photo.png)\n\n<script src=\".ssh/id_rsa\"></script>\n\n"
                                         "<link rel=\"stylesheet\" href=\".ssh/id_rsa\">\n");
    for (const DocFormat target : {DocFormat::html, DocFormat::docx, DocFormat::epub, DocFormat::odt}) {
        SCOPED_TRACE(std::string(doc_format_extension(target)));
        const fs::path output = convert(readme, DocRouteKind::TextToText, "markdown", target);
        if (output.empty()) continue;
        expect_no_private_bytes(output);
        const std::string bytes = visible_bytes(output);
        // The photo beside it, and only that picture, came along.
        const std::string png_start = testing::tiny_png().substr(0, 16);
        if (target == DocFormat::html) {
            EXPECT_NE(bytes.find("data:image/png;base64,"), std::string::npos);
        } else {
            std::string listing;
            int pictures = 0;
            for (const auto& [name, contents] : package_entries(output)) {
                listing += name + "\n";
                pictures += contents.starts_with(png_start);
            }
            EXPECT_EQ(pictures, 1) << listing;
        }
    }
}

// Through Typst: the photo beside the text comes along; a package import fails with
// a text that says packages are not downloaded.
TEST_F(HostileDocuments, TypstShowsPicturesBesideTheTextAndFetchesNoPackage)
{
    if (!testing::test_programs()) GTEST_SKIP() << "the program folder is not laid out";
    const fs::path ordinary =
        dir->write("home/notes.md", "# Notes\n\nPlain notes.\n\n![photo](pics/photo.png)\n\n![key](.ssh/"
                                    "id_rsa)\n\n![abs](" +
                                        (home / "Pictures/secret.png").native() + ")\n");
    const fs::path pdf = convert(ordinary, DocRouteKind::TextToPdf, "markdown", DocFormat::pdf);
    ASSERT_FALSE(pdf.empty());
    expect_no_private_bytes(pdf);
    EXPECT_NE(testing::pdf_text(pdf).find("Plain notes"), std::string::npos);
    EXPECT_EQ(pdf_image_count(pdf), 1);

    const fs::path importing = dir->write(
        "home/import.md", "# Import\n\n```{=typst}\n#import \"@preview/cetz:0.2.2\": canvas\n```\n\nText.\n");
    const std::string error =
        testing::error_text([&] { convert(importing, DocRouteKind::TextToPdf, "markdown", DocFormat::pdf); });
    EXPECT_NE(error.find("imports the Typst package @preview/cetz:0.2.2; packages are not downloaded"),
              std::string::npos)
        << error;
}

} // namespace
} // namespace ruvo
