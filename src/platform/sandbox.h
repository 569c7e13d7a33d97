#pragma once
// A child program shut in a sandbox of its own (bubblewrap): no network, its own
// process and IPC namespaces, a fresh empty /tmp and home folder, the system's
// read-only folders, and nothing else of the disk but the paths the caller names.
// Documents tell converters to read and fetch things; inside the sandbox there is
// nothing to read and nowhere to fetch from.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/child_process.h"

namespace ruvo
{

// Where a document is seen inside a sandbox: "/ruvo-input/{name}", never its own path,
// so a link to its real folder (or to anything beside it) leads nowhere.
inline const std::filesystem::path sandbox_input_folder = "/ruvo-input";

// What a sandboxed program sees besides the system's folders.
class SandboxView
{
  public:
    struct Entry {
        std::filesystem::path source; // on the disk
        std::filesystem::path inside; // where the program sees it
        bool writable = false;
    };

    // The path, read-only, under its own name.
    SandboxView& read_only(const std::filesystem::path& path);
    // The path, read-only, under another name.
    SandboxView& read_only_as(const std::filesystem::path& source, const std::filesystem::path& inside);
    // The real folder that holds the program (links followed), read-only.
    SandboxView& program_folder(const std::filesystem::path& program);
    // The folder or file, writable, under its own name.
    SandboxView& writable(const std::filesystem::path& path);
    // The folder or file, writable, under another name.
    SandboxView& writable_as(const std::filesystem::path& source, const std::filesystem::path& inside);
    // The document read-only in the sandbox's input folder, with the pictures it
    // references beside it when it is a text document (see pictures_beside); its
    // path inside (the document's own path where no sandbox can be made). `seen_name`
    // names it inside instead of its own name.
    std::filesystem::path input_document(const std::filesystem::path& document,
                                         const std::filesystem::path& seen_name = {});

    const std::vector<Entry>& entries() const noexcept { return entries_; }

  private:
    std::vector<Entry> entries_;
};

// Whether this system can make sandboxes. Probed once, by starting an empty one.
bool sandbox_available();

// The command wrapped so that it runs in a sandbox with the view. Where no sandbox
// can be made, the command as it is, after one note on standard error: the caller's
// other protections (documents seen alone, the programs' own settings) still hold.
ChildCommand sandboxed(const ChildCommand& command, const SandboxView& view);

// bubblewrap's arguments for the command in the view, with `home` as the empty
// home folder (none when empty); the command itself comes last, after "--".
std::vector<std::string> sandbox_args(const ChildCommand& command, const SandboxView& view,
                                      const std::filesystem::path& home);

// True for a text document that may name pictures beside it (Markdown, HTML, plain text).
bool is_text_document(const std::filesystem::path& document);

// The pictures a text document names in its folder or the folders below it, as paths
// relative to that folder: regular files (no links) outside hidden folders, not hidden
// themselves, whose relative path appears in the document, and that are pictures by
// their first bytes. Nothing for other documents.
std::vector<std::filesystem::path> pictures_beside(const std::filesystem::path& document);

// Copies the document into the folder as `name`, with the pictures it names beside it
// (see pictures_beside) at the same places relative to it. Throws EngineError::Io.
void stage_document(const std::filesystem::path& document, const std::filesystem::path& folder,
                    const std::filesystem::path& name);

// The file starts like a PNG, JPEG, GIF, WebP, BMP, TIFF or AVIF/HEIF picture, or is XML
// whose root element is svg.
bool is_picture_file(const std::filesystem::path& path);

} // namespace ruvo
