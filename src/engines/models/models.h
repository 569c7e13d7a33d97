#pragma once
// The model store: the folder the model files live in, whether each one is
// installed, and downloading (with size and SHA-256 checks), cancelling and
// removing them.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include <nlohmann/json.hpp>

#include "core/model_catalogue.h"
#include "platform/http.h"

namespace ruvo
{

// Sends an event to every window ("model://progress" here).
using ModelEventFn = std::function<void(const std::string& event, const nlohmann::ordered_json& payload)>;

// Records the folder the setup hook computed; only the first call counts.
void set_models_dir(const std::filesystem::path& folder);
// RUVO_MODELS_DIR when it is set, else the recorded folder; else throws
// EngineError::message "the models folder is not set".
std::filesystem::path models_dir();

// The path of the model's file when it is installed: it exists and has exactly
// the catalogue size. None also when the models folder is not set.
std::optional<std::filesystem::path> installed_model_path(ModelId id, ModelCatalogue catalogue = builtin_catalogue());
bool model_installed(ModelId id, ModelCatalogue catalogue = builtin_catalogue());

// The installed file's path, or EngineError::invalid_options
// "download the {label} first (it is needed once)": the check that refuses jobs
// whose model is missing.
std::filesystem::path require_model(ModelId id, ModelCatalogue catalogue = builtin_catalogue());

// The status list: for every model in catalogue order {"id", "bytes", "installed"}.
nlohmann::ordered_json model_status(ModelCatalogue catalogue = builtin_catalogue());

// A download that receives nothing for this long is given up.
inline constexpr std::chrono::milliseconds kModelDownloadIdleLimit = std::chrono::seconds(60);

// Where downloads come from; tests point it at their own server and certificate.
struct ModelSource {
    ModelCatalogue catalogue = builtin_catalogue();
    http::TlsTrust trust;
    std::chrono::milliseconds idle_limit = kModelDownloadIdleLimit;
};

// Downloads the model into "{file}.part" in the models folder and renames it into
// place, under the catalogue's file name, once its size and digest match the
// catalogue. Sends "model://progress"
// {id, done, total} at most every 100 ms and always for the last byte. Nothing is
// done for an installed model. Throws EngineError: Cancelled when `stop` or
// cancel_model_downloads() ends it; a message when the same model is already being
// downloaded; "could not download the model: {reason}" when the transfer fails, the
// reason saying first, in words, whether there was no connection, the server refused,
// its certificate was not accepted, the connection was lost or the download stalled.
// The ".part" file never outlives a failed download.
void download_model(ModelId id, const ModelEventFn& emit, std::stop_token stop = {}, const ModelSource& source = {});

// Ends every download in progress at once; downloads started later run normally.
void cancel_model_downloads();

// Deletes the model's file; a file that is not there counts as deleted. The
// ".part" file is left alone.
void remove_model(ModelId id, ModelCatalogue catalogue = builtin_catalogue());

} // namespace ruvo
