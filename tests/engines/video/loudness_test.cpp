/*
 * Checks the two halves of volume levelling, reading FFmpeg's loudnorm report and building the
 * filter from it, and then the sound a whole job writes. The first two tests work on text alone: a
 * report goes through parse_loudness_report, and its result, or none, through loudness_filter. The
 * last one makes a sound with FFmpeg, runs the video job on it and measures the output with a
 * separate meter, so a wrong filter shows even when its text looks right.
 */
#include "engines/video/loudness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engines/video/video_job.h"
#include "engines/video/video_options.h"
#include "support/media_tools.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

// The end of what FFmpeg writes to its error stream after a measuring run.
const std::vector<std::string> kReport{
    "[Parsed_loudnorm_0 @ 0x55d1] ",
    "{",
    "\t\"input_i\" : \"-20.53\",",
    "\t\"input_tp\" : \"-4.70\",",
    "\t\"input_lra\" : \"9.20\",",
    "\t\"input_thresh\" : \"-31.05\",",
    "\t\"output_i\" : \"-15.31\",",
    "\t\"output_tp\" : \"-1.50\",",
    "\t\"output_lra\" : \"7.10\",",
    "\t\"output_thresh\" : \"-25.80\",",
    "\t\"normalization_type\" : \"dynamic\",",
    "\t\"target_offset\" : \"-0.69\"",
    "}",
    "[out#0/null @ 0x55d2] video:0kB audio:6000kB",
};

TEST(Loudness, TheMeasurementMakesOneGainTowardsTheSameTargets)
{
    const auto measured = parse_loudness_report(kReport);
    ASSERT_TRUE(measured);
    // The input_ values and target_offset go in with both decimals, 9.20 and not 9.2; the report's
    // output_ values have no place in the filter.
    EXPECT_EQ(loudness_filter(measured), "loudnorm=I=-16:TP=-1.5:LRA=11:measured_I=-20.53:measured_TP=-4.70:"
                                         "measured_LRA=9.20:measured_thresh=-31.05:offset=-0.69:linear=true");
    // With no measurement, just the three targets are left, and loudnorm works in one run.
    EXPECT_EQ(loudness_filter(std::nullopt), "loudnorm=I=-16:TP=-1.5:LRA=11");
}

TEST(Loudness, AReportThatMeasuresNothingUsableIsNoMeasurement)
{
    // If `from` is not found the report stays whole and parses, so a pattern that no longer
    // matches kReport fails its check.
    const auto with = [](const std::string& from, const std::string& to) {
        std::vector<std::string> lines = kReport;
        for (auto& line : lines)
            if (line.find(from) != std::string::npos) line.replace(line.find(from), from.size(), to);
        return lines;
    };
    // Silence measures as minus infinity; a field may be missing, or the JSON cut short.
    EXPECT_FALSE(parse_loudness_report(with("\"-20.53\"", "\"-inf\"")));
    EXPECT_FALSE(parse_loudness_report(with("\"-0.69\"", "\"nan\"")));
    EXPECT_FALSE(parse_loudness_report(with("\"input_tp\"", "\"input_peak\"")));
    // The bare number is still valid JSON, but loudnorm writes its values as strings and nothing
    // else is taken.
    EXPECT_FALSE(parse_loudness_report(with("\"9.20\"", "9.20")));
    // Leaves out the closing brace and the line after it, so the object never ends.
    EXPECT_FALSE(parse_loudness_report({kReport.begin(), kReport.end() - 2}));
    EXPECT_FALSE(parse_loudness_report({}));
}

// The integrated loudness of the file's sound, as FFmpeg's EBU R128 meter gives it.
double integrated_loudness(const std::filesystem::path& file)
{
    std::istringstream lines(
        testing::ffmpeg({"-i", file.native(), "-af", "ebur128=metadata=1,ametadata=mode=print:key=lavfi.r128.I:file=-",
                         "-f", "null", "-"}));
    // Stays NaN when the meter prints nothing, and EXPECT_NEAR fails on NaN.
    double last = NAN;
    // The meter prints the loudness of the sound so far again and again, so the last value covers
    // the whole file. The prefix is 13 characters long.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("lavfi.r128.I=", 0) == 0) last = std::stod(line.substr(13));
    return last;
}

TEST(Loudness, LevellingTheVolumeReachesTheTargetLoudness)
{
    testing::ScratchDir dir;
    // Quiet and loud stretches: loudnorm's one-run form ends up 0.7 LU above the target.
    const auto input = dir / "stretches.wav";
    testing::ffmpeg({"-filter_complex",
                     "anoisesrc=d=8:c=pink:a=0.3[a];sine=f=300:d=8,volume=0.02[b];anoisesrc=d=8:c=brown:a=0.9[c];"
                     "sine=f=1000:d=8,volume=0.6[d];[a][b][c][d]concat=n=4:v=0:a=1",
                     "-ar", "48000", "-ac", "2", "-c:a", "pcm_s16le", input.native()});
    const nlohmann::json options{{"format", "m4a"}, {"normalize", true}};
    std::filesystem::create_directories(dir / "out");
    JobContext context;
    context.job.tool = JobKind::Video;
    context.job.inputs = {input.string()};
    context.job.output_dir = (dir / "out").string();
    context.job.options = options;
    context.settings.hardware_encoding = false;
    context.progress = [](double) {};
    const JobOutputs outputs = run_video_job(parse_video_plan(options), context, {});
    // Stops here on another count, as the next line reads the first output.
    ASSERT_EQ(outputs.size(), 1u);
    // The tolerance is below the 0.7 LU named above: a result of -15.3 would fail, as the range
    // ends at -15.5.
    EXPECT_NEAR(integrated_loudness(outputs[0]), -16.0, 0.5);
}

} // namespace
} // namespace ruvo
