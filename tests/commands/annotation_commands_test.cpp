/*
 * Drives the two picture commands through a dispatcher that has no windows: a picture is read as a
 * data URL, its base64 part goes back as the edit, and the saved file is compared with the path
 * handed to allow_asset. The fixture turns the reply callback into a blocking call, so each step
 * works on the finished result of the step before.
 */
#include "app/program_commands.h"
#include "app/setup.h"
#include "commands/dispatcher.h"

#include <gtest/gtest.h>

#include <future>

#include "platform/fake_home.h"
#include "support/picture_tools.h"
#include "support/waits.h"
#include "text/base64.h"

namespace ruvo
{
namespace
{

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class AnnotationCommands : public ::testing::Test
{
  protected:
    Reply call(std::string_view name, const nlohmann::json& args)
    {
        // Shared with the callback, because get below may return while set_value is still
        // finishing on another thread.
        auto promise = std::make_shared<std::promise<Reply>>();
        EXPECT_TRUE(dispatcher.invoke(name, args, [promise](Reply reply) { promise->set_value(std::move(reply)); }));
        auto future = promise->get_future();
        EXPECT_EQ(future.wait_for(testing::kEventLimit), std::future_status::ready) << name;
        return future.get();
    }

    // Declared before the dispatcher, so that the state is made inside the fake home.
    testing::FakeHome home;
    Dispatcher dispatcher{make_app_state(nullptr), program_commands()};
};

// The page loads a picture, draws on it, and sends it back; the saved file is one the
// pages may show, even without windows to copy it from.
TEST_F(AnnotationCommands, LoadThenSaveAnEditThePagesMayShow)
{
    const fs::path shot = testing::magick({"-size", "8x6", "xc:red", (home.path() / "shot.png").string()});
    std::vector<fs::path> allowed;
    dispatcher.app().allow_asset = [&allowed](const fs::path& path) { allowed.push_back(path); };

    const Reply loaded = call("image_data_url", {{"path", shot.string()}});
    ASSERT_TRUE(loaded.ok) << loaded.json;
    const std::string url = nlohmann::json::parse(loaded.json).get<std::string>();
    ASSERT_TRUE(url.starts_with("data:image/png;base64,"));

    // The prefix checked above is 22 characters long, so substr(22) leaves the bare base64.
    const Reply saved = call("save_annotated", {{"original", shot.string()}, {"pngBase64", url.substr(22)}});
    ASSERT_TRUE(saved.ok) << saved.json;
    const fs::path edited = home.path() / "shot (edited).png";
    EXPECT_EQ(nlohmann::json::parse(saved.json), edited.string());
    EXPECT_EQ(allowed, std::vector<fs::path>{edited});

    const Reply refused = call("save_annotated", {{"original", shot.string()}, {"pngBase64", url}});
    EXPECT_EQ(refused.error_text(), "Invalid options: the edited picture is damaged");
}

} // namespace
} // namespace ruvo
