#include "engines/pdf/compress/shrink_pictures.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <unordered_map>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "engines/pdf/compress/recompress_flate.h"
#include "engines/pdf/qpdf_args.h"
#include "engines/pdf/qpdf_objects.h"
#include "engines/programs/qpdf.h"
#include "fs/output_space.h"
#include "fs/outputs.h"
#include "fs/sha256.h"
#include "fs/text_file.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using Json = nlohmann::json;

// The object key of qpdf's JSON for a reference such as "12 0 R".
std::string object_key(const std::string& reference)
{
    return "obj:" + reference;
}

// Whether a picture may be stored as a JPEG of its decoded colours: not a stencil, no
// colour-key mask (exact colours that JPEG would not keep), no mask inside its data.
bool may_write_again(const Json& dict)
{
    if (dict.value("/Subtype", Json()) != "/Image") return false;
    if (dict.value("/ImageMask", Json()) == true) return false;
    if (dict.contains("/Mask") && dict["/Mask"].is_array()) return false;
    const Json in_data = dict.value("/SMaskInData", Json());
    return in_data.is_null() || in_data == 0;
}

// Whether a stream's stored data is Flate alone, kept in the file (not an object or
// cross-reference stream, which qpdf writes anew).
bool flate_only(const Json& dict)
{
    const Json filter = dict.value("/Filter", Json());
    const bool flate =
        filter == "/FlateDecode" || (filter.is_array() && filter.size() == 1 && filter[0] == "/FlateDecode");
    const Json type = dict.value("/Type", Json());
    return flate && type != "/ObjStm" && type != "/XRef" && !dict.contains("/F");
}

// How the rows of a Flate stream are predicted, when by PNG predictors.
std::optional<PngRows> png_rows(const Json& dict)
{
    Json parms = dict.value("/DecodeParms", Json());
    if (parms.is_array() && parms.size() == 1) parms = parms[0];
    if (!parms.is_object()) return std::nullopt;
    const auto number = [&parms](const char* name, int otherwise) {
        const Json value = parms.value(name, Json());
        return value.is_number_integer() ? value.get<int>() : otherwise;
    };
    const int predictor = number("/Predictor", 1);
    if (predictor < 10 || predictor > 15) return std::nullopt;
    return PngRows{number("/Colors", 1), number("/BitsPerComponent", 8), number("/Columns", 1)};
}

// A colour space named directly or through a reference.
Json resolved(const Json& value, const Json& objects)
{
    if (!value.is_string()) return value;
    const std::string& name = value.get_ref<const std::string&>();
    if (name.empty() || name.front() == '/') return value;
    const auto object = objects.find(object_key(name));
    if (object == objects.end() || !object->contains("value")) return value;
    return (*object)["value"];
}

// The components of a device colour space named `name`: 1 grey, 3 RGB, 0 any other.
int device_components(const Json& name)
{
    if (name == "/DeviceGray") return 1;
    if (name == "/DeviceRGB") return 3;
    return 0;
}

// A string of qpdf's JSON written as bytes ("b:" and hexadecimal digits).
std::optional<std::string> hex_bytes(const Json& value)
{
    if (!value.is_string()) return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    if (text.rfind("b:", 0) != 0 || text.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    for (std::size_t at = 2; at < text.size(); at += 2) {
        const auto digit = [](char c) {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        const int high = digit(text[at]);
        const int low = digit(text[at + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

// How a picture's stored data decodes without PDFium, when it is Flate (or not
// filtered), grey, RGB or a palette of either, and has no decode array; `objects` are
// qpdf's objects, for the colour spaces they name.
std::optional<PlainPicture> plain_picture(const Json& dict, const Json& objects)
{
    const Json filter = dict.value("/Filter", Json());
    const bool flate =
        filter == "/FlateDecode" || (filter.is_array() && filter.size() == 1 && filter[0] == "/FlateDecode");
    if (!flate && !filter.is_null()) return std::nullopt;
    if (dict.contains("/Decode") || dict.contains("/SMaskInData")) return std::nullopt;
    const Json width = dict.value("/Width", Json());
    const Json height = dict.value("/Height", Json());
    const Json bits = dict.value("/BitsPerComponent", Json());
    if (!width.is_number_unsigned() || !height.is_number_unsigned() || !bits.is_number_unsigned()) return std::nullopt;
    if (width.get<std::uint64_t>() > UINT32_MAX || height.get<std::uint64_t>() > UINT32_MAX) return std::nullopt;
    PlainPicture plain;
    plain.width = width.get<std::uint32_t>();
    plain.height = height.get<std::uint32_t>();
    plain.bits = bits.get<int>();
    const Json space = resolved(dict.value("/ColorSpace", Json()), objects);
    if (space.is_array() && space.size() == 4 && space[0] == "/Indexed") {
        plain.palette_components = device_components(resolved(space[1], objects));
        plain.palette = hex_bytes(resolved(space[3], objects));
        if (plain.palette_components == 0 || !plain.palette || !space[2].is_number_unsigned()) return std::nullopt;
        // Colours past the highest index are never shown.
        const std::size_t highest = space[2].get<std::size_t>();
        plain.palette->resize(
            std::min(plain.palette->size(), (highest + 1) * static_cast<std::size_t>(plain.palette_components)));
    } else {
        plain.components = device_components(space);
        if (plain.components == 0) return std::nullopt;
    }
    Json parms = dict.value("/DecodeParms", Json());
    if (parms.is_array() && parms.size() == 1) parms = parms[0];
    if (!parms.is_null()) {
        if (!parms.is_object()) return std::nullopt;
        const Json predictor = parms.value("/Predictor", Json(1));
        if (predictor != 1) {
            plain.predicted = png_rows(dict);
            if (!plain.predicted) return std::nullopt;
            const PngRows& rows = *plain.predicted;
            if (rows.colors != plain.components || rows.bits != plain.bits || rows.columns < 0 ||
                static_cast<std::uint32_t>(rows.columns) != plain.width)
                return std::nullopt;
        }
    }
    plain.flate = flate;
    return plain;
}

Json without_length(Json dict)
{
    dict.erase("/Length");
    return dict;
}

// qpdf's JSON of every object of `input`, written as `json` and read back; with
// `stream_prefix`, every stream's raw data goes to files named from it, otherwise none is
// written.
Json dumped_objects(const fs::path& input, const fs::path& json, const std::optional<fs::path>& stream_prefix,
                    std::stop_token stop)
{
    std::vector<std::string> args = qpdf_base_args();
    args.insert(args.end(), {"--json=2", "--json-key=qpdf"});
    if (stream_prefix) {
        args.insert(args.end(), {"--json-stream-data=file", "--json-stream-prefix=" + qpdf_path(*stream_prefix)});
    } else {
        args.emplace_back("--json-stream-data=none");
    }
    args.insert(args.end(), {"--decode-level=none", qpdf_path(input), qpdf_path(json)});
    run_qpdf(std::move(args), std::move(stop));
    try {
        Json dump = Json::parse(read_text_file(json));
        fs::remove(json);
        return dump;
    } catch (const Json::exception&) {
        // qpdf can end as if all went well after its writes failed on a full disk.
        if (folder_out_of_space(json.parent_path())) throw not_enough_space();
        throw EngineError::message("could not read the pictures of the PDF");
    }
}

// The length a stream's dictionary gives its raw data.
std::optional<std::uint64_t> stored_length(const Json& dict, const Json& objects)
{
    const Json length = resolved(dict.value("/Length", Json()), objects);
    if (!length.is_number_unsigned()) return std::nullopt;
    return length.get<std::uint64_t>();
}

// What the picture streams' dictionaries alone tell, read before their data: a picture
// whose raw data is as long as those of picture streams that all read their data the
// same way can be decoded and encoded at once, and only matched to its streams, by its
// data, later.
class PictureDicts
{
  public:
    // From qpdf's JSON without stream data.
    explicit PictureDicts(const Json& dump)
    {
        const Json& objects = dump.at("qpdf").at(1);
        for (const auto& [key, object] : objects.items()) {
            if (!object.contains("stream")) continue;
            const Json& dict = object.at("stream").at("dict");
            if (!may_write_again(dict)) continue;
            const std::optional<std::uint64_t> length = stored_length(dict, objects);
            if (!length) continue;
            by_length_.emplace(*length, pdfium::StoredPicture{dict.contains("/SMask"), plain_picture(dict, objects)});
        }
    }

    // The picture whose raw data is `raw_bytes` long, when every picture stream of that
    // length reads its data alike; none otherwise (its data then tells).
    std::optional<pdfium::StoredPicture> alike(std::size_t raw_bytes) const
    {
        const auto [first, last] = by_length_.equal_range(raw_bytes);
        if (first == last) return std::nullopt;
        for (auto at = first; at != last; ++at) {
            if (at->second.soft_masked != first->second.soft_masked || at->second.plain != first->second.plain)
                return std::nullopt;
        }
        return first->second;
    }

  private:
    std::unordered_multimap<std::size_t, pdfium::StoredPicture> by_length_;
};

// Where a stream's raw data are: a file of their own, or bytes of the PDF.
struct StreamData {
    fs::path file;
    std::optional<FileBytes> within;
};

// The SHA-256 digest of a stream's raw data, read a piece at a time.
std::string digest_of(const StreamData& data)
{
    if (!data.within) return sha256_hex(read_text_file(data.file));
    constexpr std::uint64_t kPiece = std::uint64_t{1} << 20;
    Sha256 digest;
    for (std::uint64_t done = 0; done < data.within->length; done += kPiece) {
        const std::uint64_t piece = std::min(kPiece, data.within->length - done);
        digest.update(read_file_bytes(data.file, {data.within->offset + done, piece}));
    }
    return digest.hex();
}

// The picture streams of a PDF as qpdf reads them: their dictionaries, and which hold
// raw data of each digest; with `recompress_flate`, its Flate streams deflated again
// meanwhile.
class PictureStreams
{
  public:
    // qpdf writes every stream's raw data into `folder`; each file is removed once read
    // (a Flate one once deflated again). With `flate_queue`, the Flate streams are
    // deflated again on it.
    PictureStreams(const fs::path& input, const fs::path& folder, std::stop_token stop, TaskQueue* flate_queue)
        : streams_(folder / "streams")
    {
        fs::create_directory(streams_);
        std::vector<FlateStream> flate;
        const Json dump = dumped_objects(input, folder / "objects.json", streams_ / "s", stop);
        read(
            dump,
            [](const std::string&, const Json& stream) -> std::optional<StreamData> {
                if (!stream.contains("datafile")) return std::nullopt;
                return StreamData{stream["datafile"].get<std::string>(), std::nullopt};
            },
            flate_queue ? &flate : nullptr);
        if (flate.empty() && later_flate_.empty()) {
            fs::remove_all(streams_);
        } else {
            start_flate(std::move(flate), folder, *flate_queue);
        }
    }

    // The streams read where they lie in `input`, as `offsets` (qpdf_object_offsets) and
    // `dump` (qpdf's objects without stream data) tell: no stream is written out. None
    // when some stream needed is not found there whole, or the file is encrypted (its
    // stored bytes are not the data).
    static std::unique_ptr<PictureStreams> located(const fs::path& input, const Json& dump,
                                                   const std::unordered_map<std::string, std::uint64_t>& offsets,
                                                   const fs::path& folder, const std::stop_token& stop,
                                                   TaskQueue* flate_queue)
    {
        const Json& objects = dump.at("qpdf").at(1);
        const auto trailer = objects.find("trailer");
        if (trailer == objects.end() || !trailer->contains("value") || !(*trailer)["value"].is_object() ||
            (*trailer)["value"].contains("/Encrypt"))
            return nullptr;
        std::ifstream file(input, std::ios::binary);
        if (!file) return nullptr;
        bool whole = true;
        std::unique_ptr<PictureStreams> streams(new PictureStreams());
        std::vector<FlateStream> flate;
        streams->read(
            dump,
            [&](const std::string& key, const Json& stream) -> std::optional<StreamData> {
                if (stop.stop_requested()) throw EngineError::cancelled();
                const auto offset = offsets.find(key);
                const std::optional<std::uint64_t> length = stored_length(stream.at("dict"), objects);
                std::optional<FileBytes> within;
                if (offset != offsets.end() && length) within = stream_data_at(file, key, offset->second, *length);
                if (!within) {
                    whole = false;
                    return std::nullopt;
                }
                return StreamData{input, within};
            },
            flate_queue ? &flate : nullptr);
        if (!whole) return nullptr;
        if (!flate.empty() || !streams->later_flate_.empty())
            streams->start_flate(std::move(flate), folder, *flate_queue);
        return streams;
    }

    ~PictureStreams()
    {
        flate_.reset();
        std::error_code ignored;
        fs::remove_all(streams_, ignored);
    }
    PictureStreams(const PictureStreams&) = delete;
    PictureStreams& operator=(const PictureStreams&) = delete;

    std::optional<pdfium::StoredPicture> find(const std::string& digest) const
    {
        const auto found = by_digest_.find(digest);
        if (found == by_digest_.end()) return std::nullopt;
        bool soft_masked = false;
        for (const std::string& key : found->second)
            soft_masked = soft_masked || dicts_.at(key).contains("/SMask");
        // Streams of the same data that read it differently leave it to PDFium.
        std::optional<PlainPicture> plain = plain_.at(found->second.front());
        for (const std::string& key : found->second) {
            if (plain_.at(key) != plain) plain.reset();
        }
        return pdfium::StoredPicture{soft_masked, std::move(plain)};
    }

    // The streams of a picture that stays as it is are deflated again from now on.
    void keep(const std::string& digest)
    {
        const auto found = by_digest_.find(digest);
        if (!flate_ || found == by_digest_.end()) return;
        std::vector<FlateStream> now;
        std::erase_if(later_flate_, [&](FlateStream& waiting) {
            if (std::find(found->second.begin(), found->second.end(), waiting.key) == found->second.end()) return false;
            now.push_back(std::move(waiting));
            return true;
        });
        if (!now.empty()) flate_->add(std::move(now));
    }

    // qpdf's update that gives every stream holding a written picture, and every Flate
    // stream that came out smaller, its new data; none when no stream changes. Waits
    // for the Flate streams.
    std::optional<Json> update(const std::vector<pdfium::NewPicture>& pictures)
    {
        Json objects = Json::object();
        for (const pdfium::NewPicture& picture : pictures) {
            // A picture told apart by its length alone may hold data no picture stream has.
            const auto streams = by_digest_.find(picture.digest);
            if (streams == by_digest_.end()) continue;
            for (const std::string& key : streams->second) {
                const Json& dict = dicts_.at(key);
                Json colours = picture_dict(dict, picture.size, picture.grey ? "/DeviceGray" : "/DeviceRGB");
                colours["/Filter"] = "/DCTDecode";
                objects[key] = stream(std::move(colours), picture.jpeg);
                const Json mask = dict.value("/SMask", Json());
                if (!picture.alpha || !mask.is_string()) continue;
                const auto stored = dicts_.find(object_key(mask.get<std::string>()));
                if (stored == dicts_.end()) continue;
                objects[stored->first] =
                    stream(picture_dict(stored->second, picture.size, "/DeviceGray"), *picture.alpha);
            }
        }
        if (flate_) {
            std::vector<FlateStream> kept;
            for (FlateStream& waiting : later_flate_) {
                if (!objects.contains(waiting.key)) kept.push_back(std::move(waiting));
            }
            flate_->add(std::move(kept));
            for (const auto& [key, recompressed] : flate_->smaller()) {
                Json dict = without_length(flate_dicts_.at(key));
                if (recompressed.unpredicted) dict.erase("/DecodeParms");
                objects[key] = stream(std::move(dict), recompressed.data);
            }
        }
        if (objects.empty()) return std::nullopt;
        return Json{{"qpdf", Json::array({header_, std::move(objects)})}};
    }

  private:
    PictureStreams() = default;

    void start_flate(std::vector<FlateStream> flate, const fs::path& folder, TaskQueue& queue)
    {
        fs::create_directory(folder / "flate");
        flate_.emplace(std::move(flate), folder / "flate", queue);
    }

    // The streams of `dump` that are pictures or, with `flate`, Flate streams to deflate
    // again, each with its data where `data_of` finds them (none: the stream is passed over).
    void read(const Json& dump,
              const std::function<std::optional<StreamData>(const std::string&, const Json&)>& data_of,
              std::vector<FlateStream>* flate)
    {
        const Json& qpdf = dump.at("qpdf");
        header_ = qpdf.at(0);
        const Json& objects = qpdf.at(1);
        for (const auto& [key, object] : objects.items()) {
            if (!object.contains("stream")) continue;
            const Json& stream = object["stream"];
            const Json& dict = stream.at("dict");
            const bool picture = may_write_again(dict);
            const bool recompressed = flate != nullptr && flate_only(dict);
            if (!picture && !recompressed) continue;
            const std::optional<StreamData> data = data_of(key, stream);
            if (!data) continue;
            if (recompressed) {
                // A picture's stream waits: it may get new data anyway.
                (picture ? later_flate_ : *flate).push_back({key, data->file, png_rows(dict), data->within});
                flate_dicts_.emplace(key, dict);
            }
            if (!picture) continue;
            by_digest_[digest_of(*data)].push_back(key);
            plain_.emplace(key, plain_picture(dict, objects));
            dicts_.emplace(key, dict);
        }
    }

    // The stored dictionary for new 8-bit data of `size` in `color_space`, without the
    // entries that described the old data.
    static Json picture_dict(Json dict, pdfium::PixelSize size, const char* color_space)
    {
        for (const char* old : {"/Filter", "/DecodeParms", "/Decode", "/Length"})
            dict.erase(old);
        dict["/Width"] = size.width;
        dict["/Height"] = size.height;
        dict["/ColorSpace"] = color_space;
        dict["/BitsPerComponent"] = 8;
        return dict;
    }

    static Json stream(Json dict, const fs::path& data)
    {
        return {{"stream", {{"dict", std::move(dict)}, {"datafile", data.string()}}}};
    }

    fs::path streams_;
    Json header_;
    std::unordered_map<std::string, std::vector<std::string>> by_digest_;
    std::unordered_map<std::string, Json> dicts_;
    std::unordered_map<std::string, std::optional<PlainPicture>> plain_;
    std::unordered_map<std::string, Json> flate_dicts_;
    std::vector<FlateStream> later_flate_;
    std::optional<FlateRecompression> flate_;
};

// The pictures written again (see picture_update) and, with `recompress_flate`, the
// Flate streams deflated again, as one qpdf update.
PreparedStreams prepare_streams(const fs::path& input, const pdfium::PictureShrink& shrink, const fs::path& folder,
                                std::stop_token stop, bool recompress_flate)
{
    // qpdf reads the streams only once PDFium has opened the file and met a picture: a
    // file without pictures costs no second reading, one PDFium cannot open fails with
    // its words. It reads them while PDFium goes on finding the pictures, and while the
    // pictures its dictionaries already describe are written again, as the job's share of
    // the processors allows.
    //
    // qpdf's readings, the pictures resampled and encoded and the Flate streams deflated
    // again are tasks of one queue, within this job's share of the processors with this
    // thread, which reads the pictures with PDFium, counted in it. First, so that it
    // outlives what hands it tasks.
    TaskQueue work(stop, TaskQueue::Threads{.owner_works = true});
    // A reading's answer; one the queue dropped unstarted, as it was stopped, is Cancelled.
    const auto answer_of = [&work](auto& answer) -> decltype(auto) {
        try {
            return work.wait_for(answer);
        } catch (const std::future_error&) {
            work.rethrow_failure();
            throw EngineError::cancelled();
        }
    };
    std::shared_future<std::shared_ptr<const Json>> reading_dicts;
    std::future<std::unique_ptr<PictureStreams>> reading;
    std::unique_ptr<PictureDicts> dicts;
    std::unique_ptr<PictureStreams> streams;
    std::vector<std::string> kept_meanwhile;
    pdfium::PictureHooks hooks;
    hooks.first_met = [&] {
        // The dictionaries come from a quick run without stream data, and the data are
        // read where qpdf's cross-reference table says they lie; only where that fails
        // does qpdf write out every stream's data (which takes it a while on a large file).
        // The dictionaries' reading is handed in first: the streams' reading waits for it.
        reading_dicts = work.submit([&input, &folder, stop] {
                                return std::make_shared<const Json>(
                                    dumped_objects(input, folder / "dicts.json", std::nullopt, stop));
                            })
                            .share();
        TaskQueue* const flate_queue = recompress_flate ? &work : nullptr;
        reading = work.submit([&input, &folder, stop, flate_queue, dicts_dump = reading_dicts] {
            std::unordered_map<std::string, std::uint64_t> offsets;
            try {
                offsets = qpdf_object_offsets(input, stop);
            } catch (const EngineError&) {
                if (stop.stop_requested()) throw;
            }
            const std::shared_ptr<const Json> dump = dicts_dump.get();
            if (!offsets.empty()) {
                if (auto located = PictureStreams::located(input, *dump, offsets, folder, stop, flate_queue))
                    return located;
            }
            return std::make_unique<PictureStreams>(input, folder, stop, flate_queue);
        });
    };
    hooks.stored = [&](const std::string& digest, std::size_t raw_bytes) -> std::optional<pdfium::StoredPicture> {
        if (!streams) {
            if (!dicts) dicts = std::make_unique<PictureDicts>(*answer_of(reading_dicts));
            if (std::optional<pdfium::StoredPicture> alike = dicts->alike(raw_bytes)) return alike;
            streams = answer_of(reading);
        }
        return streams->find(digest);
    };
    hooks.kept = [&](const std::string& digest) {
        if (streams) {
            streams->keep(digest);
        } else {
            kept_meanwhile.push_back(digest);
        }
    };
    hooks.encoders = &work;
    const std::vector<pdfium::NewPicture> pictures = pdfium::write_pictures_again(input, shrink, hooks, folder, stop);
    if (!streams) {
        // No picture met: the streams were never read.
        if (!reading.valid()) return {};
        streams = answer_of(reading);
    }
    for (const std::string& digest : kept_meanwhile)
        streams->keep(digest);
    const std::optional<Json> update = streams->update(pictures);
    PreparedStreams prepared{std::nullopt, recompress_flate};
    if (!update) return prepared;
    prepared.update = folder / "pictures.json";
    write_text_file(*prepared.update, update->dump());
    return prepared;
}

} // namespace

std::optional<fs::path> picture_update(const fs::path& input, const pdfium::PictureShrink& shrink,
                                       const fs::path& folder, std::stop_token stop)
{
    return prepare_streams(input, shrink, folder, std::move(stop), false).update;
}

PreparedStreams prepare_compression(const fs::path& input, const pdfium::PictureShrink& shrink, const fs::path& folder,
                                    std::stop_token stop)
{
    return prepare_streams(input, shrink, folder, std::move(stop), true);
}

bool shrink_pdf_pictures(const fs::path& input, const fs::path& output, const pdfium::PictureShrink& shrink,
                         std::stop_token stop)
{
    const WorkDir work;
    const std::optional<fs::path> update = picture_update(input, shrink, work.path(), stop);
    if (!update) return false;
    std::vector<std::string> args = qpdf_base_args();
    args.insert(args.end(), {qpdf_path(input), qpdf_update_arg(*update), qpdf_path(output)});
    run_qpdf(std::move(args), stop);
    return true;
}

} // namespace ruvo
