#include "platform/sandbox.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "core/error.h"
#include "engines/docs/doc_test_tools.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using testing::ScratchDir;

// The value after each `--ro-bind` / `--bind` flag: source and place inside, in order.
std::vector<std::string> binds(const std::vector<std::string>& args)
{
    std::vector<std::string> found;
    for (std::size_t i = 0; i + 2 < args.size() && args[i] != "--"; ++i) {
        if (args[i] == "--ro-bind" || args[i] == "--bind") {
            found.push_back(args[i] + " " + args[i + 1] + " " + args[i + 2]);
            i += 2;
        }
    }
    return found;
}

TEST(SandboxArgs, NoNetworkAnEmptyHomeAndTheViewOuterFoldersFirst)
{
    SandboxView view;
    view.read_only("/data/work/in.docx").writable("/data/work").read_only_as("/home/u/doc.md", "/ruvo-input/doc.md");
    const std::vector<std::string> args = sandbox_args({"/usr/bin/prog", {"--flag", "-x"}}, view, "/home/u");

    for (const std::string flag : {"--unshare-net", "--unshare-pid"})
        EXPECT_NE(std::find(args.begin(), args.end(), flag), args.end()) << flag;
    // A parent-death signal would end a service with the pool thread that happened to start it.
    EXPECT_EQ(std::find(args.begin(), args.end(), "--die-with-parent"), args.end());
    // The program stays in the runner's process group, which a stop kills as a whole.
    EXPECT_EQ(std::find(args.begin(), args.end(), "--new-session"), args.end());
    const auto home = std::find(args.begin(), args.end(), "/home/u");
    ASSERT_NE(home, args.end());
    EXPECT_EQ(*std::prev(home), "--tmpfs");

    const std::vector<std::string> all = binds(args);
    const std::vector<std::string> own(std::find(all.begin(), all.end(), "--bind /data/work /data/work"), all.end());
    EXPECT_EQ(own,
              (std::vector<std::string>{"--bind /data/work /data/work", "--ro-bind /home/u/doc.md /ruvo-input/doc.md",
                                        "--ro-bind /data/work/in.docx /data/work/in.docx"}));
    // The command comes last, whole, after the end of bubblewrap's options.
    const std::vector<std::string> tail(args.end() - 4, args.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"--", "/usr/bin/prog", "--flag", "-x"}));
}

// A real sandbox: what the view names is there, nothing else of the disk or the network is.
TEST(Sandbox, ShowsOnlyTheViewAndNoNetwork)
{
    if (!sandbox_available()) GTEST_SKIP() << "bubblewrap cannot make sandboxes here";
    const ScratchDir dir;
    const fs::path secret = dir.write("home/secret.txt", "private");
    const fs::path input = dir.write("in/doc.md", "the document");
    const fs::path work = dir / "work";
    fs::create_directories(work);

    SandboxView view;
    view.writable(work);
    const fs::path inside = view.input_document(input);
    EXPECT_EQ(inside, "/ruvo-input/doc.md");
    // A port that takes connections, from outside the sandbox.
    const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(::listen(listening, 4), 0);
    ASSERT_EQ(::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));

    const std::string script =
        "cat " + inside.native() + " > " + (work / "copy").native() + "; cat " + secret.native() + " " +
        input.native() + " 2>/dev/null && echo LEAKED; echo x > " + (dir / "in" / "new").native() +
        " 2>/dev/null && echo WROTE; (exec 3<>/dev/tcp/127.0.0.1/" + port + ") 2>/dev/null && echo NETWORK; echo done";
    const ChildCommand command = sandboxed({"/bin/bash", {"-c", script}}, view);
    const std::string out = testing::program_output(command.program.native(), command.args);
    ::close(listening);
    EXPECT_NE(out.find("done"), std::string::npos) << out;
    EXPECT_EQ(testing::read_file(work / "copy"), "the document");
    EXPECT_EQ(out.find("LEAKED"), std::string::npos) << out;
    EXPECT_EQ(out.find("WROTE"), std::string::npos) << out;
    EXPECT_EQ(out.find("NETWORK"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir / "in" / "new"));
}

TEST(PicturesBeside, OnlyNamedPlainPicturesBelowTheDocumentsFolder)
{
    const ScratchDir dir;
    const std::string png = testing::tiny_png();
    dir.write("doc/images/a.png", png);
    dir.write("doc/my pic.png", png);
    dir.write("doc/unnamed.png", png);
    dir.write("doc/fake.png", "not a picture at all");
    dir.write("doc/.hidden/b.png", png);
    dir.write("doc/.c.png", png);
    dir.write("elsewhere/d.png", png);
    dir.write("doc/l\xc3\xb8ve.png", png);
    dir.write("doc/p\xc3\xa5 tur.png", png);
    dir.write("doc/x", png);
    dir.write("doc/logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    // Text that merely holds an svg element is no picture: its words must not be staged.
    dir.write("doc/bank-notes.html", "<!DOCTYPE html><html><body>IBAN 1234 <svg></svg></body></html>");
    dir.write("doc/todo.xml", "<?xml version=\"1.0\"?><!-- <svg> --><todo>pay rent</todo>");
    fs::create_symlink(dir / "elsewhere/d.png", dir / "doc/link.png");
    const fs::path md = dir.write("doc/page.md", "![](images/a.png) ![](my%20pic.png) ![](fake.png) "
                                                 "![](.hidden/b.png) ![](.c.png) ![](link.png) ![](../elsewhere/d.png) "
                                                 "![](l\xc3\xb8ve.png) ![](p%C3%A5%20tur.png) ![](x) "
                                                 "![](logo.svg) ![](bank-notes.html) ![](todo.xml)");
    std::vector<fs::path> found = pictures_beside(md);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<fs::path>{"images/a.png", "logo.svg", "l\xc3\xb8ve.png", "my pic.png",
                                            "p\xc3\xa5 tur.png", "x"}));

    // Only text documents name pictures this way.
    const fs::path docx = dir.write("doc/page.docx", "images/a.png");
    EXPECT_EQ(pictures_beside(docx), std::vector<fs::path>{});
}

// A document staged under another name keeps the pictures it names at their places beside it.
TEST(StageDocument, CopiesTheDocumentUnderItsNewNameWithItsPictures)
{
    const ScratchDir dir;
    const std::string png = testing::tiny_png();
    dir.write("doc/images/a.png", png);
    dir.write("doc/unnamed.png", png);
    const fs::path md = dir.write("doc/" + std::string(250, 'n') + ".md", "![](images/a.png)");
    stage_document(md, dir / "staged", "document.md");
    EXPECT_EQ(testing::read_file(dir / "staged" / "document.md"), "![](images/a.png)");
    EXPECT_EQ(testing::read_file(dir / "staged" / "images" / "a.png"), png);
    EXPECT_FALSE(fs::exists(dir / "staged" / "unnamed.png"));
    EXPECT_THROW(stage_document(dir / "doc" / "missing.md", dir / "staged", "document.md"), EngineError);
}

TEST(IsPictureFile, KnowsPicturesByTheirFirstBytes)
{
    const ScratchDir dir;
    const struct {
        std::string bytes;
        bool picture;
    } cases[] = {
        {testing::tiny_png(), true},
        {"\xff\xd8\xff\xe0rest", true},
        {"GIF89a....", true},
        {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), true},
        {std::string("BM\x46\0\0\0\0\0\0\0\x36\0", 12), true},
        {std::string("II*\0\x08\0\0\0", 8), true},
        {std::string("\0\0\0\x1c"
                     "ftypavif",
                     12),
         true},
        {"<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>", true},
        // An editor's prolog: byte-order mark, declaration, comment, document type with
        // an internal subset holding ">", processing instruction, then the root.
        {"\xef\xbb\xbf<?xml version=\"1.0\"?>\r\n<!-- Generator: an editor > 1.0 -->\n"
         "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"x.dtd\" [\n<!ENTITY ns \"a>b\">\n]>\n"
         "<?xml-stylesheet href=\"s.css\"?>\n<svg\n width=\"10\">",
         true},
        {"<svg:svg xmlns:svg=\"http://www.w3.org/2000/svg\"/>", true},
        {"<svg>", true},
        {"<!-- <svg> --><html><body>text</body></html>", false},
        {"<!DOCTYPE html><html><body><svg></svg></body></html>", false},
        {"<?xml version=\"1.0\"?><notes><svg/></notes>", false},
        {"<svgnotes>text</svgnotes>", false},
        {"<!-- <svg> never closed", false},
        {"# Notes\n<svg>", false},
        {"BM this is text", false},
        {"-----BEGIN OPENSSH PRIVATE KEY-----", false},
        {"body { color: red }", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const fs::path file = dir.write("picture", c.bytes);
        EXPECT_EQ(is_picture_file(file), c.picture) << c.bytes;
    }
}

} // namespace
} // namespace ruvo
