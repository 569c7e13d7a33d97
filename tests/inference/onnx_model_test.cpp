// The inference layer on tiny generated networks: fixed input shapes over open ones,
// outputs in the model's order, and clear refusals of what the engine cannot run.
#include "inference/onnx_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <numeric>

#include "core/error.h"
#include "support/error_text.h"
#include "support/scratch_dir.h"
#include "support/test_models.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using ruvo::testing::generate_model;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Each test gets a scratch folder of its own, so a generated network or a garbage file from one
// test can't be picked up by another.
class OnnxModelTest : public ::testing::Test
{
  protected:
    ruvo::testing::ScratchDir dir;

    // The kind is passed to the generator script and also names the file, so several networks can
    // sit side by side in one scratch folder.
    fs::path network(const std::string& kind)
    {
        return generate_model("test_networks.py", {kind}, dir / (kind + ".onnx"));
    }

    // Each value equals its own index, so an output value tells which input element it came from.
    // For 4 by 5 there are 60 values, 0 to 59, and doubling the last gives the 118 expected below.
    static std::vector<float> counting(InputShape shape)
    {
        std::vector<float> values(shape.values());
        std::iota(values.begin(), values.end(), 0.0F);
        return values;
    }

    // Returns the refusal's text. A model that loads after all gives "loaded", which lacks the
    // prefix the caller looks for, so the case fails there. An exception of another type is not
    // caught and fails the test itself.
    std::string load_error(const fs::path& file)
    {
        try {
            OnnxModel::load(file, {4, 5}, "testing failed: ");
        } catch (const EngineError& error) {
            return error.what();
        }
        return "loaded";
    }
};

TEST_F(OnnxModelTest, AnOpenInputIsFixedToTheShapeTheCallerFeeds)
{
    const InputShape shape{4, 5};
    OnnxModel model = OnnxModel::load(network("double"), shape, "testing failed: ");
    const auto outputs = model.run(counting(shape));
    ASSERT_EQ(outputs.size(), 1U);
    EXPECT_THAT(outputs[0].shape, ElementsAre(1, 3, 4, 5));
    EXPECT_EQ(outputs[0].values.size(), 60U);
    EXPECT_EQ(outputs[0].values[59], 118.0F);
    // Channel 2, row 3, column 4 lies at 2 * 20 + 3 * 5 + 4 = 59, so this reads the same element
    // as the line above through the indexed accessor.
    EXPECT_EQ(outputs[0].at(2, 3, 4), 118.0F);
    // The network is reused: a second run answers for its own input.
    EXPECT_EQ(model.run(std::vector<float>(60, 1.0F))[0].values[0], 2.0F);
}

TEST_F(OnnxModelTest, OutputsComeInTheModelsOwnOrder)
{
    OnnxModel model = OnnxModel::load(network("two_outputs"), {2, 2}, "testing failed: ");
    // Three channels of 2 by 2 make the 12 values.
    const auto outputs = model.run(std::vector<float>(12, 2.0F));
    ASSERT_EQ(outputs.size(), 2U);
    EXPECT_EQ(outputs[0].values[0], 3.0F); // "second": input + 1
    EXPECT_EQ(outputs[1].values[0], 6.0F); // "first": input × 3
}

TEST_F(OnnxModelTest, WhatCannotRunIsRefusedWithTheStepsPrefix)
{
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(dir / "garbage.onnx") << "not a network at all";
    const struct {
        fs::path file;
        std::string text;
    } cases[] = {
        {dir / "missing.onnx", "cannot open"},
        {dir / "garbage.onnx", "not an ONNX model"},
        {network("half"), "half precision"},
        {network("quantised"), "quantised"},
        // Refused before the engine makes the 12 TB tensor while importing the graph.
        {network("huge_constant"), "the model needs more memory than the app allows"},
    };
    for (const auto& c : cases) {
        const std::string text = load_error(c.file);
        EXPECT_THAT(text, StartsWith("testing failed: ")) << c.file;
        EXPECT_THAT(text, HasSubstr(c.text)) << c.file;
    }
}

TEST_F(OnnxModelTest, AnInputOfTheWrongSizeIsRefused)
{
    OnnxModel model = OnnxModel::load(network("double"), {4, 5}, "testing failed: ");
    // The network was fixed to 3 * 4 * 5 = 60 values, so 10 must be refused.
    EXPECT_THROW(model.run(std::vector<float>(10)), EngineError);
}

} // namespace
} // namespace ruvo
