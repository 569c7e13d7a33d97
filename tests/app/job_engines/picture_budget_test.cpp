#include "app/job_engines/picture_budget.h"

#include <gtest/gtest.h>

#include "platform/fake_home.h"
#include "support/tools.h"

namespace ruvo
{
namespace
{

// The share a picture job takes: width × height × four channels × bytes per sample.
TEST(PictureBudget, APictureCountsItsDecodedBytes)
{
    testing::FakeHome home;
    const auto deep = home.path() / "deep.png";
    const auto raw = home.path() / "raw.v";
    const auto wide = home.path() / "wide.v";
    testing::checked_tool("vips", {"black", raw.string(), "300", "200", "--bands", "4"});
    testing::checked_tool("vips", {"cast", raw.string(), wide.string(), "ushort"});
    testing::checked_tool("vips", {"copy", wide.string(), deep.string(), "--interpretation", "rgb16"});
    EXPECT_EQ(declared_decoded_bytes(deep), 300U * 200U * 4U * 2U);
    EXPECT_EQ(declared_decoded_bytes(raw), 0U); // not a picture format the header reader knows
}

} // namespace
} // namespace ruvo
