#include "engines/pdf/ops/stamp.h"

#include <gtest/gtest.h>

namespace ruvo
{
namespace
{

TEST(StampOutputName, SignatureThenWatermarkThenNumbers)
{
    StampSpec spec;
    spec.header = "h";
    EXPECT_EQ(stamp_output_name("r", spec), "r (numbered)");
    spec.watermark = TextWatermark{"w"};
    EXPECT_EQ(stamp_output_name("r", spec), "r (watermarked)");
    spec.page_numbers = PageNumbers{};
    EXPECT_EQ(stamp_output_name("r", spec), "r (numbered)");
    spec.signature = Signature{};
    EXPECT_EQ(stamp_output_name("r", spec), "r (signed)");
}

} // namespace
} // namespace ruvo
