/*
 * Keeps model files in one folder and tells whether one is installed by comparing its size on disk
 * with the catalogue entry. A download claims the model's slot, streams the body through a size
 * check, a running SHA-256 and a buffered writer into a ".part" file, and renames that into place
 * once length and digest match. The slots share one mutex-guarded map of stop sources, through
 * which a cancel request reaches running transfers. The folder comes from the environment or from
 * set_models_dir, so one of them must be set before a download or a removal.
 */
#include "engines/models/models.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "core/error.h"
#include "fs/file_handle.h"
#include "fs/outputs.h"
#include "fs/sha256.h"

namespace ruvo
{
namespace
{

std::once_flag models_dir_once;
std::optional<std::filesystem::path> models_dir_value;

// The stop sources of the downloads in progress, one per model at most.
std::mutex downloads_mutex;
// Guarded by downloads_mutex. Each value is a copy of the slot's stop source, and copies share one
// stop state, so a request made through the map is seen by the download's token.
std::map<ModelId, std::stop_source> downloads;

// Holds a model's place in the list of downloads for the life of one download.
class DownloadSlot
{
  public:
    explicit DownloadSlot(const ModelEntry& entry) : id_(entry.id)
    {
        std::lock_guard lock(downloads_mutex);
        // try_emplace leaves an existing entry alone, so a second download of the same model fails
        // here. The destructor does not run when a constructor throws, so the first download's
        // entry stays in the map.
        if (!downloads.try_emplace(id_, source_).second) {
            throw EngineError::message("the " + std::string(entry.label) + " is already being downloaded");
        }
    }
    ~DownloadSlot()
    {
        std::lock_guard lock(downloads_mutex);
        downloads.erase(id_);
    }
    // A copy would erase the entry a second time, possibly after another download had claimed it.
    DownloadSlot(const DownloadSlot&) = delete;
    DownloadSlot& operator=(const DownloadSlot&) = delete;

    std::stop_source& source() { return source_; }

  private:
    ModelId id_;
    std::stop_source source_;
};

// Sends "model://progress" at most every 100 ms, and always for the last byte.
class ProgressThrottle
{
  public:
    // The last send time starts one second in the past so that the first report goes out at once.
    // `emit` is kept by reference and must outlive this object.
    ProgressThrottle(const ModelEventFn& emit, ModelId id, std::uint64_t total)
        : emit_(emit), id_(id), total_(total), last_(std::chrono::steady_clock::now() - std::chrono::seconds(1))
    {
    }

    void report(std::uint64_t done)
    {
        // The event is sent under the lock so two reports never cross.
        std::lock_guard lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        // Reports at 0, 40 and 120 ms send the first and the third; the one at 40 ms is dropped,
        // not queued. Reaching the total skips the wait, so the final count is not lost.
        if (now - last_ < std::chrono::milliseconds(100) && done != total_) return;
        last_ = now;
        if (emit_)
            emit_("model://progress",
                  nlohmann::ordered_json{{"id", model_id_name(id_)}, {"done", done}, {"total", total_}});
    }

  private:
    const ModelEventFn& emit_;
    ModelId id_;
    std::uint64_t total_;
    std::mutex mutex_;
    std::chrono::steady_clock::time_point last_;
};

// Writes through an 8192-byte buffer; a failed write throws EngineError::io.
class BufferedFile
{
  public:
    explicit BufferedFile(const std::filesystem::path& path)
        : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644))
    {
        if (!fd_) throw EngineError::io(errno);
    }

    void write(std::string_view bytes)
    {
        // Flushing before anything else keeps the bytes in order, also when the chunk then
        // bypasses the buffer. With 8000 bytes held, a 500-byte chunk writes out the 8000 and
        // leaves 500 waiting.
        if (used_ + bytes.size() > buffer_.size()) flush();
        if (bytes.size() >= buffer_.size()) {
            write_all(bytes);
            return;
        }
        std::copy(bytes.begin(), bytes.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(used_));
        used_ += bytes.size();
    }

    // Everything on the disk before the file is renamed into place.
    void finish()
    {
        // The buffered tail has to reach the descriptor before fsync, or it would be missing from
        // the file. Bytes still in the buffer are dropped if finish is not called.
        flush();
        if (::fsync(fd_.get()) != 0) throw EngineError::io(errno);
        fd_.reset();
    }

  private:
    void flush()
    {
        write_all(std::string_view(buffer_.data(), used_));
        used_ = 0;
    }
    void write_all(std::string_view bytes) { ruvo::write_all(fd_.get(), bytes); }

    FileHandle fd_;
    std::array<char, 8192> buffer_{};
    std::size_t used_ = 0;
};

std::uint64_t file_size_if_regular(const std::filesystem::path& path)
{
    struct stat info {
    };
    // The largest 64-bit value stands for a missing path or one that is not a regular file, so the
    // caller's size comparison fails without a separate error path.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return UINT64_MAX;
    return static_cast<std::uint64_t>(info.st_size);
}

// The reason of a failed transfer in words, followed by the HTTP client's description.
std::string transfer_failure(const http::HttpError& failure)
{
    std::string reason;
    switch (failure.failure()) {
    case http::Failure::NoConnection:
        reason = "there is no connection to the download server";
        break;
    case http::Failure::Refused:
        reason = "the server refused the download";
        break;
    case http::Failure::Insecure:
        reason = "the download server's certificate was not accepted";
        break;
    case http::Failure::ConnectionLost:
        reason = "the connection was lost during the download";
        break;
    case http::Failure::Stalled:
        reason = "the download stalled";
        break;
    case http::Failure::Other:
        return std::string("could not download the model: ") + failure.what();
    }
    return "could not download the model: " + reason + " (" + failure.what() + ")";
}

// Streams the body into the ".part" file; answers only when it is complete and checked.
void fetch_verified(const ModelEntry& entry, const std::filesystem::path& part, const ModelEventFn& emit,
                    std::stop_token stop, const ModelSource& source)
{
    BufferedFile file(part);
    Sha256 digest;
    ProgressThrottle progress(emit, entry.id, entry.size);
    std::uint64_t received = 0;
    try {
        http::get_streaming(
            std::string(entry.url),
            [&](std::string_view chunk) {
                // An exception thrown from this callback is what ends the transfer on a stop or an
                // oversized body.
                if (stop.stop_requested()) throw EngineError::cancelled();
                // Checked before the chunk is hashed or written, so the file never grows past the
                // catalogue's size. With 90 of 100 bytes received, a chunk of 10 passes and one of
                // 11 is refused.
                if (received + chunk.size() > entry.size) {
                    throw EngineError::message("the model download is larger than expected; it was not kept");
                }
                digest.update(chunk);
                file.write(chunk);
                received += chunk.size();
                progress.report(received);
            },
            stop, source.trust, {}, source.idle_limit);
    } catch (const http::HttpError& failure) {
        throw EngineError::message(transfer_failure(failure));
    }
    // Flushed, synced and closed before the verdict, so a normal return means the ".part" file is
    // ready to be renamed.
    file.finish();
    if (received != entry.size || digest.hex() != entry.sha256) {
        throw EngineError::message("the model download was damaged (checksum mismatch); please try again");
    }
}

} // namespace

void set_models_dir(const std::filesystem::path& folder)
{
    // The first call decides the folder; later calls have no effect.
    std::call_once(models_dir_once, [&] { models_dir_value = folder; });
}

std::filesystem::path models_dir()
{
    // A non-empty environment variable wins over the folder that was set; an empty one counts as
    // absent.
    if (const char* value = std::getenv("RUVO_MODELS_DIR"); value != nullptr && *value != '\0') return value;
    if (models_dir_value) return *models_dir_value;
    throw EngineError::message("the models folder is not set");
}

std::optional<std::filesystem::path> installed_model_path(ModelId id, ModelCatalogue catalogue)
{
    const ModelEntry& entry = catalogue_entry(catalogue, id);
    std::filesystem::path path;
    try {
        path = models_dir() / entry.file_name;
    } catch (const EngineError&) {
        // An unset folder reads as "not installed", which lets model_status still list every
        // model.
        return std::nullopt;
    }
    // Only the size is compared, which keeps this cheap enough for status queries; the digest is
    // computed during the download.
    if (file_size_if_regular(path) != entry.size) return std::nullopt;
    return path;
}

bool model_installed(ModelId id, ModelCatalogue catalogue)
{
    return installed_model_path(id, catalogue).has_value();
}

std::filesystem::path require_model(ModelId id, ModelCatalogue catalogue)
{
    if (auto path = installed_model_path(id, catalogue)) return *path;
    throw model_missing_error(catalogue_entry(catalogue, id));
}

nlohmann::ordered_json model_status(ModelCatalogue catalogue)
{
    auto list = nlohmann::ordered_json::array();
    for (const ModelId id : kAllModels) {
        const ModelEntry& entry = catalogue_entry(catalogue, id);
        list.push_back(
            {{"id", model_id_name(id)}, {"bytes", entry.size}, {"installed", model_installed(id, catalogue)}});
    }
    return list;
}

void download_model(ModelId id, const ModelEventFn& emit, std::stop_token stop, const ModelSource& source)
{
    const ModelEntry& entry = catalogue_entry(source.catalogue, id);
    DownloadSlot slot(entry);
    // The caller's own stop (a dropped task) and a cancel request both end this download only.
    std::stop_callback forward(stop, [&slot] { slot.source().request_stop(); });
    // Asked after the slot is taken, so a download that finished just before is noticed and not
    // repeated.
    if (model_installed(id, source.catalogue)) return;
    check_downloadable(entry);

    const std::filesystem::path folder = models_dir();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) throw EngineError::io(error);

    // Kept in the same folder as the final file, so the rename stays within one file system and
    // the final name never shows a half-written model.
    const std::filesystem::path part = folder / (std::string(entry.file_name) + ".part");
    try {
        fetch_verified(entry, part, emit, slot.source().get_token(), source);
    } catch (...) {
        // The error-code overload does not throw a filesystem error, so the failure that led here
        // is the one passed on.
        std::filesystem::remove(part, error);
        throw;
    }
    std::filesystem::rename(part, folder / entry.file_name, error);
    if (error) throw EngineError::io(error);
}

void cancel_model_downloads()
{
    // Stop callbacks run on this thread inside request_stop, with the mutex held, so none of them
    // may create or destroy a DownloadSlot. Entries stay in the map until their own downloads
    // unwind.
    std::lock_guard lock(downloads_mutex);
    for (auto& [id, source] : downloads)
        source.request_stop();
}

void remove_model(ModelId id, ModelCatalogue catalogue)
{
    const ModelEntry& entry = catalogue_entry(catalogue, id);
    std::error_code error;
    // A file that is already absent is not an error for this call, so removing a model twice
    // succeeds.
    std::filesystem::remove(models_dir() / entry.file_name, error);
    if (error) throw EngineError::io(error);
}

} // namespace ruvo
