/*
 * Tests naming and saving screenshots as PNG files. The save time is passed in, not read from the
 * clock, and the fixture pins the time zone, so exact file names can be expected. Saved files are
 * then read back with ImageMagick to check their format, size and colour.
 */
#include "engines/capture/screenshot_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "core/error.h"
#include "support/picture_tools.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

// Sets the red and alpha samples of each four-sample pixel and leaves green and blue as blank made
// them.
Picture red_picture(std::uint32_t width, std::uint32_t height)
{
    Picture picture = Picture::blank(width, height, PixelLayout::Rgba8);
    auto samples = picture.data<std::uint8_t>();
    for (std::size_t i = 0; i < samples.size(); i += 4) {
        samples[i] = 255;
        samples[i + 3] = 255;
    }
    return picture;
}

// 2025-03-09 14:05:31 UTC.
constexpr std::time_t kSaveTime = 1741529131;

class ScreenshotFileTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // An unset TZ must be told apart from an empty one, because TearDown either restores the
        // value or removes the variable.
        if (const char* tz = std::getenv("TZ")) saved_tz_ = tz;
        setenv("TZ", "UTC", 1);
        // Makes the C library take up the changed TZ; TearDown needs the same call after putting
        // the old value back.
        tzset();
    }
    void TearDown() override
    {
        if (saved_tz_) {
            setenv("TZ", saved_tz_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    testing::ScratchDir dir;

  private:
    std::optional<std::string> saved_tz_;
};

TEST_F(ScreenshotFileTest, TheNameIsTheLocalTimeOfTheSave)
{
    EXPECT_EQ(screenshot_stem(kSaveTime), "Screenshot 2025-03-09 14-05-31");
}

// Two saves in the same second: the second gets the first free number. The folder is
// made with its parents, and only the two pictures are left in it.
TEST_F(ScreenshotFileTest, SavesInTheSameSecondAreNumberedIntoANewFolder)
{
    const auto folder = dir / "deep/Ruvo Screenshots";
    const auto first = save_screenshot(red_picture(7, 5), folder, kSaveTime);
    const auto second = save_screenshot(red_picture(3, 2), folder, kSaveTime);
    EXPECT_EQ(first, folder / "Screenshot 2025-03-09 14-05-31.png");
    EXPECT_EQ(second, folder / "Screenshot 2025-03-09 14-05-31 (1).png");
    EXPECT_EQ(testing::names_in(folder), (std::vector<std::string>{"Screenshot 2025-03-09 14-05-31 (1).png",
                                                                   "Screenshot 2025-03-09 14-05-31.png"}));
    // The two pictures differ in size, so a second save that overwrote the first would show here
    // as 3 × 2.
    EXPECT_EQ(testing::identify(first, "%m %w %h %[pixel:p{3,3}]"), "PNG 7 5 srgba(255,0,0,1)");
    EXPECT_EQ(testing::identify(second, "%w %h"), "3 2");
}

TEST_F(ScreenshotFileTest, AFolderThatCannotBeMadeIsAnIoErrorAndLeavesNothing)
{
    // A plain file in the middle of the path stops the folder from being made whatever rights the
    // user has, which a read-only folder would not do for root.
    dir.write("taken", "a file where the folder should be");
    // Caught by hand because the error's kind has to be looked at, not only its type.
    try {
        save_screenshot(red_picture(2, 2), dir / "taken/inner", kSaveTime);
        FAIL() << "the save went through";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::Io);
    }
    // Also shows that no partly written picture stays behind.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"taken"});
}

} // namespace
} // namespace ruvo
