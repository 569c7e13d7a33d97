// The options the page sends, as the page's own tests keep them in
// tests/fixtures/sent_options (one file per option set, one named case per entry),
// read by the reader the command or job kind uses. The readers ignore keys they do not
// know and default the ones left out, so every key sent must be one a reader asked for,
// every key a reader asks for must be sent by some case of its set, and a few fields are
// also compared with what was sent: a key renamed on one side only fails here.

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/doc_format.h"
#include "core/json_options.h"
#include "engines/docs/doc_options.h"
#include "engines/image/image_options.h"
#include "engines/pdf/pdf_options.h"
#include "engines/recorder/export_options.h"
#include "engines/recorder/recording_options.h"
#include "engines/video/compress_options.h"
#include "engines/video/video_options.h"
#include "fs/text_file.h"

namespace ruvo
{
namespace
{

using nlohmann::json;

// Reads one sent case as its command does and compares a few of its fields.
using ReadSent = std::function<void(const json& sent)>;

struct OptionSet {
    const char* file;
    ReadSent read;
};

void PrintTo(const OptionSet& set, std::ostream* out)
{
    *out << set.file;
}

// A key left out and a key sent as null both mean "none" to the readers.
template <typename T> std::optional<T> optional_field(const json& sent, const char* key)
{
    const auto found = sent.find(key);
    if (found == sent.end() || found->is_null()) return std::nullopt;
    return found->get<T>();
}

std::filesystem::path fixture(const std::filesystem::path& name)
{
    return std::filesystem::path(RUVO_TEST_FIXTURES_DIR) / name;
}

void read_pdf(const json& sent)
{
    PdfOptions options = read_pdf_options(sent);
    // The pictures a fill places are files on the user's machine: a picture of the tests
    // stands in for each, so that the rules are checked as the queue checks them.
    if (auto* fill = std::get_if<FillOp>(&options)) {
        for (ImageBox& image : fill->spec.images)
            image.path = fixture("picture/png-100.png");
    }
    validate_pdf_options(options);
    const std::string_view op =
        std::visit([](const auto& chosen) { return std::remove_cvref_t<decltype(chosen)>::name; }, options);
    EXPECT_EQ(op, sent.at("op").get<std::string>());
}

void read_image(const json& sent)
{
    const ImageOptions options = parse_image_options(sent);
    EXPECT_EQ(options.quality, sent.at("quality").get<int>());
    EXPECT_EQ(options.keep_metadata, sent.at("keepMetadata").get<bool>());
    EXPECT_EQ(options.rotate, optional_field<int>(sent, "rotate").value_or(0));
    EXPECT_EQ(options.watermark.has_value(), sent.contains("watermark"));
}

void read_video(const json& sent)
{
    const VideoOptions options = parse_video_options(sent);
    EXPECT_EQ(options.audio_kbps, sent.at("audioKbps").get<std::uint32_t>());
    EXPECT_EQ(options.merge, sent.at("merge").get<bool>());
    EXPECT_EQ(options.remove_audio, sent.at("removeAudio").get<bool>());
    EXPECT_EQ(options.fps, optional_field<double>(sent, "fps"));
    EXPECT_EQ(options.auto_subtitles.has_value(), sent.contains("autoSubtitles"));
}

void read_compress(const json& sent)
{
    const CompressOptions options = parse_compress_options(sent);
    EXPECT_EQ(options.audio_kbps, sent.at("audioKbps").get<std::uint32_t>());
    EXPECT_EQ(options.max_height, optional_field<std::uint32_t>(sent, "maxHeight"));
    EXPECT_EQ(options.max_fps, optional_field<double>(sent, "maxFps"));
}

void read_recording(const json& sent)
{
    const RecordOptions options = record_options_from_json(sent);
    check_record_options(options);
    EXPECT_EQ(options.fps, sent.at("fps").get<std::uint32_t>());
    EXPECT_EQ(options.cursor_ring, sent.at("cursorRing").get<bool>());
    EXPECT_EQ(options.system_audio, sent.at("systemAudio").get<bool>());
    EXPECT_EQ(options.mic, optional_field<std::string>(sent, "mic"));
}

void read_export(const json& sent)
{
    const ExportOptions options = parse_export_options(sent);
    EXPECT_EQ(options.segments.size(), sent.at("segments").size());
    EXPECT_EQ(options.intro.has_value(), sent.contains("intro"));
    EXPECT_EQ(options.outro.has_value(), sent.contains("outro"));
}

void read_docs(const json& sent)
{
    const DocOptions options = parse_doc_options(sent);
    EXPECT_EQ(doc_format_extension(options.format), sent.at("format").get<std::string>());
    EXPECT_EQ(options.libreoffice_path, optional_field<std::string>(sent, "libreofficePath"));
}

// The page's option sets: each job kind's, the compressor's (its size estimate reads the
// same), and the recording a recorder_start call starts.
const OptionSet kSets[] = {
    {"pdf", read_pdf},   {"image", read_image},         {"video", read_video},     {"compress", read_compress},
    {"docs", read_docs}, {"recording", read_recording}, {"recorder", read_export},
};

// Keys the page sends for itself: a job keeps its options as they were sent, and the job
// list names a PDF job by the card it was started from.
bool page_own_key(const std::string& key)
{
    return key == "internally tagged enum PdfOptions.card";
}

std::vector<std::string> unread_keys(const json_options::KeyWatch& watch)
{
    std::vector<std::string> unread = watch.unread_keys();
    std::erase_if(unread, page_own_key);
    return unread;
}

// A record as its readers know it. A variant's reader names it an enum and asks for its
// tag first; the keys it asks for next are the chosen variant's, so the record is named
// with the tag's value ("internally tagged enum PdfOptions(op=compress)"): one variant's
// key is not taken as sent by another variant that has a key of the same name.
std::string record_label(const json_options::KeyWatch::Record& record)
{
    if (record.name.find("enum ") == std::string::npos || record.asked.empty()) return record.name;
    const std::string& tag = record.asked.front();
    const auto value = record.object->find(tag);
    const std::string chosen = value != record.object->end() && value->is_string() ? value->get<std::string>() : "";
    return record.name + "(" + tag + "=" + chosen + ")";
}

// Keys a reader asks for that the page never sends by design, as "{record}.{key}".
const std::set<std::string> kNeverSent = {};

json sent_cases(const std::string& set)
{
    const auto file = fixture("sent_options") / (set + ".json");
    return json::parse(read_text_file(file));
}

class SentOptions : public testing::TestWithParam<OptionSet>
{
};

TEST_P(SentOptions, EveryCaseIsReadAsSent)
{
    const json cases = sent_cases(GetParam().file);
    ASSERT_TRUE(cases.is_object());
    ASSERT_FALSE(cases.empty());
    std::set<std::string> asked;
    std::set<std::string> sent_keys;
    for (const auto& [name, sent] : cases.items()) {
        SCOPED_TRACE(name);
        const json_options::KeyWatch watch;
        try {
            GetParam().read(sent);
        } catch (const std::exception& error) {
            // The reader's refusal, or a key compared here that was not sent.
            ADD_FAILURE() << error.what();
        }
        EXPECT_EQ(unread_keys(watch), std::vector<std::string>{}) << "sent, but no reader knows them";
        // A reader that reads around the watch would pass every key unchecked.
        EXPECT_TRUE(std::ranges::any_of(watch.records(), [&](const auto& record) { return record.object == &sent; }))
            << "the options were not read through the key watch";
        for (const auto& record : watch.records()) {
            const std::string label = record_label(record);
            for (const std::string& key : record.asked)
                asked.insert(label + "." + key);
            for (const std::string& key : record.keys)
                sent_keys.insert(label + "." + key);
        }
    }
    std::vector<std::string> never_sent;
    for (const std::string& key : asked) {
        if (!sent_keys.contains(key) && !kNeverSent.contains(key)) never_sent.push_back(key);
    }
    EXPECT_EQ(never_sent, std::vector<std::string>{}) << "a reader asks for them, but no case sends them";
}

INSTANTIATE_TEST_SUITE_P(PageOptionSets, SentOptions, testing::ValuesIn(kSets),
                         [](const testing::TestParamInfo<OptionSet>& set) { return std::string(set.param.file); });

} // namespace
} // namespace ruvo
