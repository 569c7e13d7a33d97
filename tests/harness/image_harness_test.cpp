// Image jobs end to end through ruvo-harness: the real command, queue and engine on
// pictures made by other programs, the outputs judged by ImageMagick, qpdf and poppler.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/fake_home.h"
#include "support/live_harness.h"
#include "support/picture_tools.h"
#include "support/processes.h"
#include "support/test_models.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::checked_tool;
using testing::identify;
using testing::LiveHarness;
using testing::magick;
using testing::names_in;
using testing::ScopedEnv;

// GoogleTest builds a new fixture for each test, so every test starts with its own home and empty
// in and out directories, and file names cannot clash between tests.
class ImageHarness : public ::testing::Test
{
  protected:
    testing::FakeHome home;
    fs::path in = home.path() / "in";
    fs::path out = home.path() / "out";

    void SetUp() override
    {
        fs::create_directories(in);
        fs::create_directories(out);
    }

    fs::path picture(const std::string& name, const std::string& size = "64x48")
    {
        // The extension in the name decides which format ImageMagick writes.
        return magick({"-size", size, "gradient:red-blue", (in / name).string()});
    }

    // Each job's outputs once it is done.
    std::vector<std::string> outputs_of(LiveHarness& harness, const std::string& job)
    {
        // A failed EXPECT does not end the test, and the list may then be empty, so callers check
        // its size or whole content before they index it.
        const auto status = harness.final_status(job);
        EXPECT_EQ(status["state"], "done") << status.dump();
        return status.value("outputs", std::vector<std::string>{});
    }
};

TEST_F(ImageHarness, EveryFormatTheToolPromisesComesOutAsAsked)
{
    const auto photo = picture("photo.png");
    const auto snapshot = picture("snapshot.jpg", "30x20");
    const auto web = picture("web.webp", "16x16");
    // The left half stays fully transparent, and the right half, from x 150 to 299, is white at
    // alpha 0x80, which is 128. The checks of colour and alpha below rest on these two halves.
    const auto clear = magick({"-size", "300x200", "xc:none", "-fill", "#ffffff80", "-draw", "rectangle 150,0 299,199",
                               (in / "clear.png").string()});

    LiveHarness harness(home.path());
    const auto combined = harness.enqueue("image", {photo, snapshot, web},
                                          {{"format", "pdf"}, {"pdfMode", "combined"}, {"quality", 90}}, out);
    ASSERT_EQ(combined.size(), 1U) << "one job holds every picture of a combined PDF";
    // JPEG has no alpha channel, so this job shows whether the transparent parts are laid over the
    // background asked for.
    const auto red = harness.enqueue("image", {clear}, {{"format", "jpg"}, {"background", "#ff0000"}}, out);
    const auto webp = harness.enqueue("image", {clear}, {{"format", "webp"}}, out);
    const auto avif = harness.enqueue("image", {clear}, {{"format", "avif"}}, out);
    const auto icon = harness.enqueue("image", {clear}, {{"format", "ico"}}, out);
    const auto twice = harness.enqueue("image", {photo, photo}, {{"format", "png"}}, out);
    ASSERT_EQ(twice.size(), 2U) << "one job per picture otherwise";

    const auto pdf = outputs_of(harness, combined[0]);
    // The combined PDF takes its name from the first picture.
    ASSERT_EQ(pdf, std::vector<std::string>{(out / "photo.pdf").string()});
    checked_tool("qpdf", {"--check", pdf[0]});
    const std::string images = checked_tool("pdfimages", {"-list", pdf[0]});
    // pdfimages prints two heading lines and then one line per image, so three pictures give five
    // line ends.
    EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 2 + 3) << images;
    std::size_t jpegs = 0;
    // The step moves the search one past the start of the last match; without it the same match
    // would be found forever.
    for (std::size_t at = 0; (at = images.find(" jpeg ", at)) != std::string::npos; ++at)
        ++jpegs;
    EXPECT_EQ(jpegs, 3U) << images;

    const auto jpg = outputs_of(harness, red[0]);
    ASSERT_EQ(jpg.size(), 1U);
    // Transparent: the background alone; white at alpha 128: (255, 128, 128) give or take JPEG.
    const auto left = identify(jpg[0], "%[fx:int(255*p{10,100}.r)] %[fx:int(255*p{10,100}.g)]");
    EXPECT_TRUE(left == "255 0" || left == "254 0") << left;
    const auto right = identify(jpg[0], "%[fx:int(255*p{250,100}.r)] %[fx:int(255*p{250,100}.g)]");
    // The text reads like "255 128", and the part after the space is green. White at alpha 128
    // over red leaves 255 * 128 / 255 = 128 there, and the bounds allow 8 either way.
    EXPECT_GE(std::stoi(right.substr(right.find(' ') + 1)), 120) << right;
    EXPECT_LE(std::stoi(right.substr(right.find(' ') + 1)), 136) << right;

    for (const auto& job : {webp[0], avif[0]}) {
        const auto written = outputs_of(harness, job);
        ASSERT_EQ(written.size(), 1U);
        // The transparent half gives the 0 and the half-covered one the 128, so the alpha must
        // survive the encoding exactly.
        EXPECT_EQ(testing::alpha_range(written[0]), "0 128") << written[0];
    }

    const auto ico = outputs_of(harness, icon[0]);
    ASSERT_EQ(ico.size(), 1U);
    // The 300x200 picture is scaled to a width of 256, and its height follows: 200 * 256 / 300 =
    // 170.67, rounded to 171.
    EXPECT_EQ(identify(ico[0], "%w %h"), "256 171");
    std::ifstream icon_file(ico[0], std::ios::binary);
    std::string magic(4, '\0');
    icon_file.read(magic.data(), 4);
    // The length is passed because the literal starts with a zero byte, where the plain
    // constructor would stop and give an empty string.
    EXPECT_EQ(magic, std::string("\0\0\1\0", 4)) << "an icon file";

    // The two jobs may run side by side: which one gets the plain name is not fixed.
    std::vector<std::string> both = outputs_of(harness, twice[0]);
    const auto second = outputs_of(harness, twice[1]);
    both.insert(both.end(), second.begin(), second.end());
    std::sort(both.begin(), both.end());
    // The space sorts before the dot, so "photo (1).png" comes first.
    EXPECT_EQ(both, (std::vector<std::string>{(out / "photo (1).png").string(), (out / "photo.png").string()}));
    EXPECT_EQ(harness.finish(), 0);
}

TEST_F(ImageHarness, ThePdfToolkitMakesOnePdfOfPicturesThroughTheImageEngine)
{
    // The inputs go in as b, then a, so the pages show that the order given counts and not the
    // order of the names.
    const auto b = picture("b.png", "40x30");
    const auto a = picture("a.jpg", "20x10");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // job looks for a free name and has to settle on "b (1).pdf".
    std::ofstream(out / "b.pdf") << "already here";
    LiveHarness harness(home.path());
    const auto ids = harness.enqueue("pdf", {b, a}, {{"op", "fromImages"}}, out);
    ASSERT_EQ(ids.size(), 1U);
    const auto written = outputs_of(harness, ids[0]);
    ASSERT_EQ(written, std::vector<std::string>{(out / "b (1).pdf").string()});
    checked_tool("qpdf", {"--check", written[0]});
    const std::string info = checked_tool("pdfinfo", {"-f", "1", "-l", "2", written[0]});
    // The sizes match 96 pixels to the inch, or 0.75 points per pixel: 40x30 becomes 30 x 22.5 and
    // 20x10 becomes 15 x 7.5.
    EXPECT_TRUE(std::regex_search(info, std::regex("Page +1 size: +30 x 22.5 pts"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Page +2 size: +15 x 7.5 pts"))) << info;
    EXPECT_EQ(harness.finish(), 0);
}

// A batch is queued as one job per picture; "{n}" still numbers the files by their place
// in the batch, padded to the batch's count, whether the job runs here or in a worker.
TEST_F(ImageHarness, ARenamePatternNumbersABatchInItsOrder)
{
    std::vector<fs::path> inputs;
    // Eleven pictures are the point here: a count of two digits makes the padding visible.
    for (int i = 1; i <= 11; ++i)
        inputs.push_back(picture("p" + std::to_string(i) + ".png", "8x8"));
    LiveHarness harness(home.path());
    const auto pngs = harness.enqueue("image", inputs, {{"format", "png"}, {"rename", "{name}-{n}"}}, out);
    const auto avifs =
        harness.enqueue("image", {inputs[0], inputs[1]}, {{"format", "avif"}, {"rename", "shot {n}"}}, out);
    ASSERT_EQ(pngs.size(), 11U);
    for (std::size_t i = 0; i < pngs.size(); ++i) {
        // i counts from 0, so 0 gives "01", 8 gives "09" and 9 gives "10".
        const std::string number = (i < 9 ? "0" : "") + std::to_string(i + 1);
        EXPECT_EQ(outputs_of(harness, pngs[i]),
                  std::vector<std::string>{(out / ("p" + std::to_string(i + 1) + "-" + number + ".png")).string()});
    }
    ASSERT_EQ(avifs.size(), 2U);
    // A batch of two needs one digit, so these numbers carry no zero.
    EXPECT_EQ(outputs_of(harness, avifs[0]), std::vector<std::string>{(out / "shot 1.avif").string()});
    EXPECT_EQ(outputs_of(harness, avifs[1]), std::vector<std::string>{(out / "shot 2.avif").string()});
    EXPECT_EQ(harness.finish(), 0);
}

TEST_F(ImageHarness, ACancelledJobLeavesNoPartFile)
{
    // At 200 percent this becomes 4000x3000, 12 megapixels, so that the encoding lasts long enough
    // for the cancel to meet a running job.
    const auto big = magick({"-size", "2000x1500", "plasma:", "-seed", "7", (in / "big.png").string()});
    LiveHarness harness(home.path());
    const auto ids =
        harness.enqueue("image", {big}, {{"format", "avif"}, {"resize", {{"mode", "percent"}, {"percent", 200}}}}, out);
    ASSERT_EQ(ids.size(), 1U);
    // Half way: loaded and resized, the slow encoding about to start.
    harness.wait_for([&](const nlohmann::json& line) {
        // Lines without an event fall back to an empty name, and the payload is looked at only
        // once the event matches.
        return line.value("event", "") == "job://progress" && line["payload"]["id"] == ids[0];
    });
    EXPECT_EQ(harness.call("cancel_job", {{"id", ids[0]}})["result"], true);
    EXPECT_EQ(harness.final_status(ids[0])["state"], "cancelled");
    EXPECT_EQ(harness.finish(), 0);
    // The cancelled state may be announced before the part file is gone, so the directory is
    // polled for up to 30 seconds; the check after the loop decides.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline && !names_in(out).empty())
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(names_in(out), std::vector<std::string>{});
}

TEST_F(ImageHarness, BackgroundRemovalAsksForItsModelOnceThenCutsOutTheSubject)
{
    const fs::path models = home.path() / "models";
    // Set before the harness starts, since a process takes its environment from its parent at
    // launch. The directory itself is not there yet, which makes the first request fail for want
    // of the model.
    const ScopedEnv models_dir("RUVO_MODELS_DIR", models.string());
    const fs::path photo = testing::background_test_photograph();
    LiveHarness harness(home.path());
    const nlohmann::json options = {{"format", "png"}, {"removeBackground", true}};
    // Sent with the plain call because a refusal is expected: the error comes in the reply to the
    // command and not as the status of a job.
    const auto refused = harness.call(
        "enqueue_jobs", {{"tool", "image"}, {"inputs", {photo.string()}}, {"options", options}, {"outputDir", out}});
    EXPECT_EQ(refused["error"], "Invalid options: download the background model first (it is needed once)");

    // The model arrives while the same harness keeps running, so the second request succeeds only
    // if the file is looked for again and the earlier refusal is not remembered.
    fs::create_directories(models);
    fs::copy_file(testing::real_background_model(), models / "u2netp.onnx");
    const auto ids = harness.enqueue("image", {photo}, options, out);
    ASSERT_EQ(ids.size(), 1U);
    const auto written = outputs_of(harness, ids[0]);
    ASSERT_EQ(written, std::vector<std::string>{(out / "lenna.png").string()});
    EXPECT_EQ(harness.finish(), 0);
    // The photograph's subject stays (mostly) opaque; its backdrop at the top corners goes.
    const auto alpha_at = [&](const std::string& where) {
        // Reads one pixel's alpha on a scale of 0 to 255. The limits below leave room for a soft
        // mask: 20 is about 8 percent, 160 about 63 and 235 about 92.
        return std::stoi(
            checked_tool("convert", {written[0], "-format", "%[fx:int(255*p{" + where + "}.a)]", "info:"}));
    };
    EXPECT_EQ(identify(written[0], "%[channels]"), "srgba");
    EXPECT_LE(alpha_at("10,10"), 20);
    EXPECT_LE(alpha_at("500,10"), 20);
    EXPECT_GE(alpha_at("340,180"), 235); // the hat's brim
    EXPECT_GE(alpha_at("256,300"), 160); // the face
}

} // namespace
} // namespace ruvo
