// The export's command line: the parts graph, the title cards' inputs and graph, the
// bitrate and the full argument list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engines/recorder/export_args.h"
#include "engines/recorder/export_frame.h"
#include "engines/recorder/parts_graph.h"
#include "engines/recorder/title_cards.h"
#include "support/processes.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::ScratchDir;

// The fields are start, end, speed and muted. The first part keeps its 4.5 s with sound; the
// second is 10 s of recording, silenced and played at speed 2, so it fills 5 s of the export.
const std::vector<Segment> kTwoParts{{0, 4.5, 1, false}, {10, 20, 2, true}};
const ExportFrame kFullHd{1920, 1080, 30};
// Cards and recording are both brought to this one sample format, rate and layout before they are
// joined, because concat needs matching streams.
const std::string kSoundFormat = "aformat=sample_fmts=fltp:sample_rates=48000:channel_layouts=stereo";

// Checks the whole graph as one string, since the pad labels are a contract: the mapping in the
// argument list and the card graph both rely on [vout] and [aout].
TEST(PartsGraph, CutsSpeedsAndSilencesEachPartThenJoinsThem)
{
    // Subtracting STARTPTS makes each cut part begin at zero, and dividing by the speed shortens
    // or stretches it, so 10 s at speed 2 lasts 5 s. Sound takes its speed from atempo, which is
    // left out at speed 1. A muted part is turned down with volume=0 rather than dropped, because
    // concat with a=1 needs a sound pad from each part.
    EXPECT_EQ(build_parts_graph(kTwoParts, true),
              "[0:v]trim=start=0.000:end=4.500,setpts=(PTS-STARTPTS)/1[v0];"
              "[0:a]atrim=start=0.000:end=4.500,asetpts=PTS-STARTPTS[a0];"
              "[0:v]trim=start=10.000:end=20.000,setpts=(PTS-STARTPTS)/2[v1];"
              "[0:a]atrim=start=10.000:end=20.000,asetpts=PTS-STARTPTS,atempo=2,volume=0[a1];"
              "[v0][a0][v1][a1]concat=n=2:v=1:a=1[vc][aout];[vc]null[vout]");
    // Without sound the [0:a] chains must go as well as the [aout] pad, as ffmpeg refuses a graph
    // that reads a stream the input lacks. The joining filter then says a=0 and takes one pad per
    // part.
    EXPECT_EQ(build_parts_graph(kTwoParts, false), "[0:v]trim=start=0.000:end=4.500,setpts=(PTS-STARTPTS)/1[v0];"
                                                   "[0:v]trim=start=10.000:end=20.000,setpts=(PTS-STARTPTS)/2[v1];"
                                                   "[v0][v1]concat=n=2:v=1:a=0[vc];[vc]null[vout]");
    // A muted part at speed 1 gets only the silencing; speeds are written shortest.
    EXPECT_EQ(build_parts_graph({{1.25, 3, 1, true}, {0, 1, 0.75, false}}, true),
              "[0:v]trim=start=1.250:end=3.000,setpts=(PTS-STARTPTS)/1[v0];"
              "[0:a]atrim=start=1.250:end=3.000,asetpts=PTS-STARTPTS,volume=0[a0];"
              "[0:v]trim=start=0.000:end=1.000,setpts=(PTS-STARTPTS)/0.75[v1];"
              "[0:a]atrim=start=0.000:end=1.000,asetpts=PTS-STARTPTS,atempo=0.75[a1];"
              "[v0][a0][v1][a1]concat=n=2:v=1:a=1[vc][aout];[vc]null[vout]");
}

// The length is that of the finished file, not of the recording: each part counts as its duration
// divided by its speed, and cards add their seconds unchanged.
TEST(PartsGraph, ExpectedLengthSumsPartsAtTheirSpeedsAndCards)
{
    ExportOptions options{kTwoParts, QualityLevel::Medium, TitleCard{"Hi", 3}, std::nullopt};
    // 4.5 s at speed 1, then 10 s at speed 2 giving 5 s, then the 3 s intro: 12.5 s. Muting has no
    // effect on the length.
    EXPECT_DOUBLE_EQ(expected_export_seconds(options), 4.5 + 5 + 3);
    options.outro = TitleCard{"Bye", 2.5};
    EXPECT_DOUBLE_EQ(expected_export_seconds(options), 15);
}

// The frame is worked out from the probed video, and the bitrate from that frame and the chosen
// quality.
TEST(ExportFrame, EvenSizeKnownRateAndTheBitrateTable)
{
    // An odd height loses one line, 767 to 766, because 4:2:0 video stores colour for blocks of
    // two by two pixels. A video with no known rate is exported at 30 fps.
    const ExportFrame odd = export_frame({"h264", 1366, 767, std::nullopt});
    EXPECT_EQ(odd.width, 1366U);
    EXPECT_EQ(odd.height, 766U);
    EXPECT_EQ(odd.fps, 30);
    // A fractional rate is kept as it is, not rounded to 30.
    EXPECT_DOUBLE_EQ(export_frame({"h264", 640, 480, 30000.0 / 1001}).fps, 30000.0 / 1001);

    // The figures fit a tenth of a bit per pixel at high quality: 1920 x 1080 x 30 x 0.1 is 6220.8
    // kbit/s, rounded to 6221. Medium is 0.7 of that (4354.56, so 4355) and low 0.45 (2799.36, so
    // 2799). The small frame would get about 230 and is lifted to the floor of 300; the 8K one at
    // 120 fps would get about 398131 and stops at 50000.
    const struct {
        ExportFrame frame;
        QualityLevel quality;
        std::uint32_t kbps;
    } cases[] = {
        {kFullHd, QualityLevel::High, 6221},
        {kFullHd, QualityLevel::Medium, 4355},
        {kFullHd, QualityLevel::Low, 2799},
        {{320, 240, 30}, QualityLevel::High, 300},
        {{320, 240, 30}, QualityLevel::Low, 300},
        {{7680, 4320, 120}, QualityLevel::High, 50000},
        {{1920, 1080, 30000.0 / 1001}, QualityLevel::High, 6215},
    };
    for (const auto& c : cases)
        EXPECT_EQ(export_kbps(c.frame, c.quality), c.kbps) << c.frame.width << "x" << c.frame.height;
}

// Input 0 is the recording, so the intro's picture is input 1 and its silence input 2. The order
// of card_input_args must match the numbers card_pieces hands out, or the graph would read the
// wrong stream.
TEST(TitleCards, InputsAndGraphWithAnIntro)
{
    const ExportOptions options{{{0, 5, 1, false}}, QualityLevel::Medium, TitleCard{"Hello", 3}, std::nullopt};
    const std::vector<CardPiece> cards = card_pieces(options, true);
    // The -t before each -i limits that input, which matters because color and anullsrc would
    // otherwise run without end.
    EXPECT_EQ(card_input_args(cards, kFullHd, true),
              (std::vector<std::string>{"-f", "lavfi", "-t", "3.000", "-i", "color=c=0x0B1524:s=1920x1080:r=30", "-f",
                                        "lavfi", "-t", "3.000", "-i", "anullsrc=r=48000:cl=stereo"}));
    // The parts graph is reused with its outputs renamed: [aout] becomes [mainraw] and [vout]
    // becomes [main], which frees the final names for the last concat. Card and recording both
    // pass through the same fps, scale, setsar and format steps, so that their pictures match when
    // joined. The font path gets forward slashes and an escaped drive colon, since a colon
    // separates options in a filter. The line spacing of 27 fits a fortieth of the height, 1080 /
    // 40.
    EXPECT_EQ(graph_with_cards(build_parts_graph(options.segments, true), cards, kFullHd, true,
                               fs::path("C:\\Windows\\Fonts\\arial.ttf")),
              "[0:v]trim=start=0.000:end=5.000,setpts=(PTS-STARTPTS)/1[v0];"
              "[0:a]atrim=start=0.000:end=5.000,asetpts=PTS-STARTPTS[a0];"
              "[v0][a0]concat=n=1:v=1:a=1[vc][mainraw];[vc]null[main];"
              "[1:v]drawtext=fontfile='C\\:/Windows/Fonts/arial.ttf':textfile=intro.txt:fontcolor=white:"
              "fontsize=h/12:line_spacing=27:x=(w-text_w)/2:y=(h-text_h)/2,fps=30,scale=1920:1080,setsar=1,"
              "format=yuv420p[introv];"
              "[2:a]" +
                  kSoundFormat +
                  "[introa];"
                  "[main]fps=30,scale=1920:1080,setsar=1,format=yuv420p[mainv];"
                  "[mainraw]" +
                  kSoundFormat +
                  "[maina];"
                  "[introv][introa][mainv][maina]concat=n=2:v=1:a=1[vc][aout];[vc]null[vout]");
}

// Covers an outro alone, then both cards with and without sound, because the input numbers depend
// on which cards exist and on how many inputs each one takes.
TEST(TitleCards, NumberingAndJoiningWithAndWithoutSound)
{
    const std::vector<Segment> one{{0, 5, 1, false}};
    const ExportOptions outro_only{one, QualityLevel::Medium, std::nullopt, TitleCard{"Bye", 2.5}};
    const std::vector<CardPiece> outro = card_pieces(outro_only, true);
    ASSERT_EQ(outro.size(), 1U);
    // With no intro before it, the outro takes the first number after the recording.
    EXPECT_EQ(outro[0].input, 1U);
    // No font is given here, so drawtext starts directly with textfile and the choice of font is
    // left to the filter.
    const std::string outro_graph = graph_with_cards(build_parts_graph(one, true), outro, kFullHd, true, std::nullopt);
    EXPECT_NE(outro_graph.find("[1:v]drawtext=textfile=outro.txt:"), std::string::npos) << outro_graph;
    // The outro's pads come after the recording's; concat plays its inputs in the order in which
    // the pads are listed.
    EXPECT_NE(outro_graph.find(";[mainv][maina][outrov][outroa]concat=n=2:v=1:a=1[vc][aout];[vc]null[vout]"),
              std::string::npos)
        << outro_graph;
    // Index 3 is the value after "-f", "lavfi" and "-t": the card's length with three decimals.
    EXPECT_EQ(card_input_args(outro, kFullHd, true)[3], "2.500");

    const ExportOptions both{one, QualityLevel::Medium, TitleCard{"Hi", 3}, TitleCard{"Bye", 3}};
    const std::vector<CardPiece> with_sound = card_pieces(both, true);
    // With sound a card uses two inputs, picture and silence: the intro holds 1 and 2, so the
    // outro starts at 3.
    EXPECT_EQ(with_sound.at(1).input, 3U);
    const std::vector<CardPiece> silent = card_pieces(both, false);
    // Without sound a card is only a picture, so the outro moves up to 2.
    EXPECT_EQ(silent.at(1).input, 2U);
    EXPECT_EQ(card_input_args(silent, {1366, 766, 25}, false),
              (std::vector<std::string>{"-f", "lavfi", "-t", "3.000", "-i", "color=c=0x0B1524:s=1366x766:r=25", "-f",
                                        "lavfi", "-t", "3.000", "-i", "color=c=0x0B1524:s=1366x766:r=25"}));
    // Three pieces are joined, with a=0 and no sound pads anywhere. The line spacing is a whole
    // number here too: 766 / 40 is 19.15, written as 19.
    EXPECT_EQ(graph_with_cards(build_parts_graph(one, false), silent, {1366, 766, 25}, false, std::nullopt),
              "[0:v]trim=start=0.000:end=5.000,setpts=(PTS-STARTPTS)/1[v0];[v0]concat=n=1:v=1:a=0[vc];"
              "[vc]null[main];"
              "[1:v]drawtext=textfile=intro.txt:fontcolor=white:fontsize=h/12:line_spacing=19:"
              "x=(w-text_w)/2:y=(h-text_h)/2,fps=25,scale=1366:766,setsar=1,format=yuv420p[introv];"
              "[2:v]drawtext=textfile=outro.txt:fontcolor=white:fontsize=h/12:line_spacing=19:"
              "x=(w-text_w)/2:y=(h-text_h)/2,fps=25,scale=1366:766,setsar=1,format=yuv420p[outrov];"
              "[main]fps=25,scale=1366:766,setsar=1,format=yuv420p[mainv];"
              "[introv][mainv][outrov]concat=n=3:v=1:a=0[vc];[vc]null[vout]");
}

// The text reaches drawtext through a file, so it needs no quoting for the graph, but drawtext
// still expands what it reads: a percent sign opens an expansion and a backslash escapes. Both get
// a backslash in front so that they are drawn literally.
TEST(TitleCards, TextFilesAreTrimmedAndEscapedForTheDrawingFilter)
{
    EXPECT_EQ(card_file_text("  \n100% \\ done\n\n "), "100\\% \\\\ done");
    // Trimming knows Unicode white space such as the ideographic space U+3000, and it touches only
    // the ends; the CR LF between the lines stays.
    EXPECT_EQ(card_file_text("\u3000Line one\r\nline two\t"), "Line one\r\nline two");

    const ScratchDir dir;
    const ExportOptions options{{{0, 5, 1, false}}, QualityLevel::Medium, TitleCard{" Intro ", 3}, TitleCard{"Out", 3}};
    // The names written here must equal those in the graph's textfile options, which are relative
    // and so are looked up in ffmpeg's current folder.
    write_card_texts(card_pieces(options, false), dir.path());
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"intro.txt", "outro.txt"}));
    EXPECT_EQ(testing::read_file(dir / "intro.txt"), "Intro");
}

// The choice depends on the characters in the text and on which font files exist, so the files are
// added one at a time between the checks.
TEST(TitleCards, FontFollowsTheScriptThroughTheFontResolver)
{
    const ScratchDir dir;
    const fs::path fonts = dir / "fonts";
    fs::create_directories(fonts);
    // Points the font lookup at the scratch folder, so the result does not depend on the fonts of
    // the machine running the test.
    const ScopedEnv fonts_env("RUVO_FONTS_DIR", fonts.string());
    EXPECT_EQ(title_card_font("Hello"), std::nullopt);
    EXPECT_EQ(font_part(std::nullopt), "");

    dir.write("fonts/arial.ttf", "latin");
    EXPECT_EQ(title_card_font("Ça va, señor ǅ"), fonts / "arial.ttf") << "Latin Extended-B stays with the default";
    // The bytes are three Ethiopic letters, U+1230, U+120B and U+121D. With only arial.ttf present
    // the text still gets that font rather than none.
    EXPECT_EQ(title_card_font("\xE1\x88\xB0\xE1\x88\x8B\xE1\x88\x9D"), fonts / "arial.ttf")
        << "no wider font installed";
    dir.write("fonts/ebrima.ttf", "ethiopic");
    // One character beyond the Latin range is enough to switch the whole card: the dash U+2014
    // does it in an otherwise plain text.
    for (const std::string text : {"\xE1\x88\xB0\xE1\x88\x8B\xE1\x88\x9D", "Привет", "a \xE2\x80\x94 dash"})
        EXPECT_EQ(title_card_font(text), fonts / "ebrima.ttf") << text;
    // The trailing colon is part of the result because the next drawtext option follows directly.
    // The scratch path is expected back unchanged, so it must hold nothing that needs escaping.
    EXPECT_EQ(font_part(fonts / "arial.ttf"), "fontfile='" + (fonts / "arial.ttf").string() + "':");
}

TEST(ExportArgs, OneCommandLineFromInputToOutput)
{
    // The output's name ends in .part, from which ffmpeg could not tell the container; that is why
    // the expected list names mp4 with -f.
    ExportPlan plan{"/rec/Recording.mp4",
                    {"-protocol_whitelist", "file,pipe"},
                    ExportOptions{{{0, 4.5, 1, false}}, QualityLevel::High, std::nullopt, std::nullopt},
                    kFullHd,
                    true,
                    std::nullopt,
                    "/out/.Recording (edited).x.part"};
    const std::string graph = build_parts_graph(plan.options.segments, true);
    // Order carries meaning here: ffmpeg applies options to the next file named, so the protocol
    // whitelist must come before -i and the codec options before the output. The 6221k is the
    // high-quality figure for 1080p at 30 fps, and the Qsv encoder is given nv12 frames.
    EXPECT_EQ(export_args(plan, H264Encoder::Qsv), (std::vector<std::string>{"-hide_banner",
                                                                             "-nostdin",
                                                                             "-y",
                                                                             "-protocol_whitelist",
                                                                             "file,pipe",
                                                                             "-i",
                                                                             "/rec/Recording.mp4",
                                                                             "-filter_complex",
                                                                             graph,
                                                                             "-map",
                                                                             "[vout]",
                                                                             "-map",
                                                                             "[aout]",
                                                                             "-c:a",
                                                                             "aac",
                                                                             "-b:a",
                                                                             "192k",
                                                                             "-c:v",
                                                                             "h264_qsv",
                                                                             "-pix_fmt",
                                                                             "nv12",
                                                                             "-b:v",
                                                                             "6221k",
                                                                             "-movflags",
                                                                             "+faststart",
                                                                             "-f",
                                                                             "mp4",
                                                                             "-progress",
                                                                             "pipe:1",
                                                                             "-nostats",
                                                                             "/out/.Recording (edited).x.part"}));

    // The same plan without sound and with an intro: the card adds one input, its picture, after
    // the recording.
    plan.has_audio = false;
    plan.options.intro = TitleCard{"Hi", 3};
    const std::vector<std::string> args = export_args(plan, H264Encoder::Software);
    const std::vector<std::string> head{"-hide_banner",
                                        "-nostdin",
                                        "-y",
                                        "-protocol_whitelist",
                                        "file,pipe",
                                        "-i",
                                        "/rec/Recording.mp4",
                                        "-f",
                                        "lavfi",
                                        "-t",
                                        "3.000",
                                        "-i",
                                        "color=c=0x0B1524:s=1920x1080:r=30",
                                        "-filter_complex"};
    // Taking the head slice below needs at least this many arguments.
    ASSERT_GT(args.size(), head.size());
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + head.size()), head);
    const std::vector<std::string> tail{"-map", "[vout]", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-b:v", "6221k"};
    // The extra 1 skips the graph itself, the value of -filter_complex, which the card graph tests
    // cover. After it the encoder follows the video map directly.
    EXPECT_EQ(std::vector<std::string>(args.begin() + head.size() + 1, args.begin() + head.size() + 1 + tail.size()),
              tail)
        << "no sound: no audio map or encoder";
}

} // namespace
} // namespace ruvo
