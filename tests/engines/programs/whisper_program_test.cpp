// The whisper program of the program folder, run as the subtitle engine runs it: through
// the one program runner, with the subtitle engine's command line.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "core/error.h"
#include "engines/docs/doc_test_tools.h"
#include "engines/programs/program_folder_test.h"
#include "engines/programs/program_runner.h"
#include "engines/programs/whisper.h"
#include "platform/child_process.h"
#include "support/error_text.h"
#include "support/processes.h"
#include "support/scratch_dir.h"
#include "support/whisper_model.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::error_text;
using testing::read_file;
using testing::ScratchDir;

// What the tiny model hears, cut by "-ml 60 -sow": the second sentence is 80 bytes long,
// so it is cut before the word that would pass 60 bytes, at the time in proportion
// (3 s + 8 s × 59 / 80).
const std::string expected_srt =
    "1\n00:00:00,000 --> 00:00:03,000\n And so my fellow Americans,\n\n"
    "2\n00:00:03,000 --> 00:00:08,900\n ask not what your country can do for you, ask what "
    "you can\n\n"
    "3\n00:00:08,900 --> 00:00:11,000\n do for your country.\n\n";

// The subtitle engine's argument list for whisper.
std::vector<std::string> subtitle_args(const fs::path& model, const fs::path& wav, const fs::path& out_base,
                                       const std::string& language, bool translate)
{
    // The thread count is fixed at 4, so the command line is the same whatever processor runs the
    // tests.
    return whisper_args(model, wav, out_base, language, translate, 4);
}

// The PCM bytes of a WAV file's "data" chunk.
std::string pcm_of(const fs::path& wav)
{
    const std::string bytes = read_file(wav);
    const auto at = bytes.find("data");
    // Skips the four letters of "data" and the four-byte size after them. The size itself is not
    // read: everything up to the end of the file counts as samples, so the chunk must be the last
    // one.
    return bytes.substr(at + 8);
}

// Writes the lowest byte first, as WAV files store numbers. For example, 16000 is 0x3E80, so
// le(16000, 4) gives the bytes 80 3E 00 00.
std::string le(std::uint32_t value, int size)
{
    std::string out;
    for (int i = 0; i < size; ++i)
        out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
    return out;
}

// A 16-bit PCM WAV file; a streamed one leaves its sizes unset, as FFmpeg does on a pipe.
std::string wav_bytes(std::uint32_t rate, std::uint16_t channels, const std::string& pcm, bool streamed = false)
{
    const std::uint32_t data_size = streamed ? 0xFFFFFFFF : static_cast<std::uint32_t>(pcm.size());
    const std::uint32_t riff_size = streamed ? 0xFFFFFFFF : 36 + data_size;
    // For 16 kHz mono the byte rate is 16000 × 1 × 2 = 32000 and a frame takes 2 bytes. A small
    // LIST chunk sits between the format and the samples, which therefore start at byte 56 and not
    // at the common 44: a reader has to walk the chunks to find them.
    return "RIFF" + le(riff_size, 4) + "WAVE" + "fmt " + le(16, 4) + le(1, 2) + le(channels, 2) + le(rate, 4) +
           le(rate * channels * 2, 4) + le(channels * 2, 2) + le(16, 2) + "LIST" + le(4, 4) + "INFO" + "data" +
           le(data_size, 4) + pcm;
}

class WhisperProgram : public testing::ProgramFolderTest
{
  protected:
    RunOutput run(const std::vector<std::string>& args, std::stop_token stop = {})
    {
        // A failing exit is thrown as an error, so tests that ignore the returned output still
        // check that the program succeeded. The default stop token has no source behind it and can
        // never ask for a stop.
        return run_with_limit(program_command("whisper", args), "whisper", 600s, stop);
    }

    // Five and a half minutes of speech, which the tiny model takes seconds over.
    fs::path write_long_recording()
    {
        std::string pcm;
        const std::string jfk = pcm_of(testing::jfk_recording());
        // Thirty copies of the 11-second recording make 330 seconds. The bare samples are joined
        // and get one header at the end; joining whole WAV files would leave headers in the middle
        // of the sound.
        for (int i = 0; i < 30; ++i)
            pcm += jfk;
        return dir.write("long.wav", wav_bytes(16000, 1, pcm));
    }

    ScratchDir dir;
};

TEST_F(WhisperProgram, WritesTimedCuesAndReportsProgressOnStandardErrorOnly)
{
    const RunOutput output =
        run(subtitle_args(testing::tiny_whisper_model(), testing::jfk_recording(), dir / "subs", "en", false));

    EXPECT_EQ(read_file(dir / "subs.srt"), expected_srt);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"subs.srt"}) << "a temporary file was left";
    EXPECT_EQ(output.stdout_bytes, "");
    std::vector<std::string> progress;
    for (const std::string& line : output.stderr_lines)
        if (line.find("progress =") != std::string::npos) progress.push_back(line);
    // Stops the test here if no line was found, because back() on an empty vector is undefined.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), "whisper_print_progress_callback: progress = 100%");
}

TEST_F(WhisperProgram, ProgressGoesInStepsOfFiveAndEndsAtAHundred)
{
    // whisper.cpp reports once per 30-second window: 11 s is done in one window, 66 s in
    // three (45 % and 90 % before the last), and of 30.05 s it reports 99 % only, as it
    // leaves the last 50 ms out.
    const std::string jfk = pcm_of(testing::jfk_recording());
    // The percentages are the finished windows over the whole length, rounded down: 30 of 66 s is
    // 45 %, 60 of 66 s is 90 %, and 30 of 30.05 s is 99 %. The last case cuts at 480800 samples,
    // which at 16000 a second are 30.05 s; the factor 2 is there because substr counts bytes.
    const struct {
        std::string pcm;
        std::vector<std::string> percents;
    } cases[] = {
        {jfk, {"100%"}},
        {jfk + jfk + jfk + jfk + jfk + jfk, {" 45%", " 90%", "100%"}},
        {(jfk + jfk + jfk).substr(0, 2 * 480800), {" 99%", "100%"}},
    };
    for (const auto& c : cases) {
        const fs::path wav = dir.write("in.wav", wav_bytes(16000, 1, c.pcm));
        const RunOutput output = run(subtitle_args(testing::tiny_whisper_model(), wav, dir / "subs", "en", false));
        std::vector<std::string> percents;
        // The number is padded to three characters, so the last four characters of a line are the
        // whole figure with its leading blank, as in " 45%".
        for (const std::string& line : output.stderr_lines)
            if (line.starts_with("whisper_print_progress_callback: progress = "))
                percents.push_back(line.substr(line.size() - 4));
        EXPECT_EQ(percents, c.percents);
    }
}

TEST_F(WhisperProgram, TakesAnyLanguageChoiceTranslationAndAStreamedWav)
{
    const std::string pcm = pcm_of(testing::jfk_recording());
    const fs::path streamed = dir.write("streamed.wav", wav_bytes(16000, 1, pcm, true));
    // All four runs must give the same cues: translation goes into English, which the speech
    // already is, and a wrongly named language does not change what is heard here. "haw" also
    // shows that a language code may have three letters.
    const struct {
        std::string language;
        bool translate;
        fs::path wav;
    } cases[] = {
        {"auto", false, testing::jfk_recording()},
        {"de", true, testing::jfk_recording()},
        {"auto", true, testing::jfk_recording()},
        {"haw", false, streamed},
    };
    for (const auto& c : cases) {
        // Each case has its own output name, such as out-auto and out-auto-tr. With a shared name,
        // the file of an earlier case would hide a later run that wrote nothing, since the
        // expected text is the same.
        const fs::path base = dir / ("out-" + c.language + (c.translate ? "-tr" : ""));
        run(subtitle_args(testing::tiny_whisper_model(), c.wav, base, c.language, c.translate));
        EXPECT_EQ(read_file(base.string() + ".srt"), expected_srt) << c.language << " " << c.translate;
    }
}

TEST_F(WhisperProgram, TooLittleSoundGivesAnEmptySubRipFile)
{
    // No samples, and 40 ms, which whisper.cpp finds too short to transcribe; the subtitle
    // engine tells the user that no speech was found.
    for (const std::size_t samples : {0, 640}) {
        const std::string name = "short" + std::to_string(samples);
        // A sample takes two bytes, so 640 samples are 1280 bytes, or 40 ms at 16000 a second. The
        // filler byte makes each sample 0x0101, a small constant and not zero.
        const fs::path wav = dir.write(name + ".wav", wav_bytes(16000, 1, std::string(2 * samples, '\x01')));
        run(subtitle_args(testing::tiny_whisper_model(), wav, dir / name, "auto", false));
        // Checked apart from the content, so that the empty text is known to come from a file that
        // was really written.
        EXPECT_TRUE(fs::exists(dir / (name + ".srt"))) << samples;
        EXPECT_EQ(read_file(dir / (name + ".srt")), "") << samples;
    }
}

TEST_F(WhisperProgram, BadInputFailsClearlyAndWritesNothing)
{
    const fs::path model = testing::tiny_whisper_model();
    const fs::path jfk = testing::jfk_recording();
    // The two files below declare other formats over these same bytes; what their headers say is
    // what the expected messages quote.
    const std::string pcm = pcm_of(jfk).substr(0, 32000);
    const fs::path stereo = dir.write("in/stereo.wav", wav_bytes(44100, 2, pcm));
    const fs::path fast = dir.write("in/fast.wav", wav_bytes(44100, 1, pcm));
    const fs::path text = dir.write("in/notes.wav", "not a recording");
    const fs::path empty_model = dir.write("in/empty.bin", "");
    // Results go to a folder apart from the inputs, so it must stay completely empty when a run
    // fails.
    fs::create_directories(dir / "out");
    // Model faults, audio faults and language faults in turn. Existing files of the wrong kind are
    // included, as is a folder in place of the audio file. "EN" is refused because language codes
    // are matched with their case. The expected texts are searched for anywhere in the error, so
    // they may leave out its start or the system's reason after a colon.
    const struct {
        fs::path model;
        fs::path wav;
        std::string language;
        std::string message;
    } cases[] = {
        // The files by their names: the folders the user keeps them in stay out of the message.
        {dir / "in/missing.bin", jfk, "en", "error: cannot read the model file missing.bin:"},
        {empty_model, jfk, "en", "error: empty.bin is not a whisper model whisper.cpp can load"},
        {jfk, jfk, "en", "error: jfk.wav is not a whisper model whisper.cpp can load"},
        {model, dir / "in/missing.wav", "en", "error: cannot read the audio file missing.wav:"},
        {model, dir / "in", "en", "error: cannot read the audio file in:"},
        {model, text, "en", "error: notes.wav is not a WAV file"},
        {model, stereo, "en", "must hold 16 kHz mono 16-bit PCM; it holds 44100 Hz, 2 channel(s), 16-bit PCM"},
        {model, fast, "en", "must hold 16 kHz mono 16-bit PCM; it holds 44100 Hz, 1 channel(s), 16-bit PCM"},
        {model, jfk, "xx", "error: unknown language 'xx'"},
        {model, jfk, "EN", "error: unknown language 'EN'"},
    };
    for (const auto& c : cases) {
        const std::string error =
            error_text([&] { run(subtitle_args(c.model, c.wav, dir / "out" / "subs", c.language, false)); });
        EXPECT_TRUE(error.starts_with("whisper failed: ")) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(error.find(dir.path().string()), std::string::npos) << error;
        EXPECT_TRUE(testing::names_in(dir / "out").empty()) << c.message;
    }
}

TEST_F(WhisperProgram, AMalformedCommandLineIsAUsageError)
{
    const fs::path model = testing::tiny_whisper_model();
    const std::string jfk = testing::jfk_recording().string();
    // In turn: an unknown option, a thread count of zero, a length that is no number, an option
    // without its value, no model, and no output format.
    const std::vector<std::string> cases[] = {
        {"-m", model.string(), "-f", jfk, "-osrt", "--bogus"},
        {"-m", model.string(), "-f", jfk, "-osrt", "-t", "0"},
        {"-m", model.string(), "-f", jfk, "-osrt", "-ml", "sixty"},
        {"-m", model.string(), "-f", jfk, "-osrt", "-of"},
        {"-f", jfk, "-osrt"},
        {"-m", model.string(), "-f", jfk},
    };
    for (const auto& args : cases) {
        // Exit code 2 is passed as acceptable here, so the output comes back for inspection and is
        // not turned into an error as it is in run().
        const RunOutput output = run_with_limit(program_command("whisper", args), "whisper", 600s, {}, {2});
        ASSERT_FALSE(output.stderr_lines.empty());
        EXPECT_TRUE(output.stderr_lines.back().starts_with("usage: whisper -m MODEL -f WAV -osrt"));
    }
    EXPECT_TRUE(dir.names().empty());
}

TEST_F(WhisperProgram, AStopRequestMidRunLeavesNoProcessAndNoFile)
{
    const fs::path long_wav = write_long_recording();
    const fs::path base = dir / "stopped";

    std::stop_source stop;
    bool seen_running = false;
    // Waits until a process with the unique output path in its command line shows up, for at least
    // 4 s (200 × 20 ms) before giving up, then half a second more so that the stop lands in the
    // middle of the work. The stop is requested even if no process was seen, so the run below
    // cannot go on unhindered.
    std::thread canceller([&] {
        for (int i = 0; i < 200 && !seen_running; ++i) {
            seen_running = !testing::processes_mentioning(base.string()).empty();
            std::this_thread::sleep_for(20ms);
        }
        std::this_thread::sleep_for(500ms);
        stop.request_stop();
    });
    const std::string error = error_text(
        [&] { run(subtitle_args(testing::tiny_whisper_model(), long_wav, base, "en", false), stop.get_token()); });
    // Joining comes before seen_running is read: the flag is a plain bool written by the other
    // thread, and the join makes that write visible.
    canceller.join();

    EXPECT_TRUE(seen_running);
    // A stop must read as a cancellation, not as a failure of whisper.
    EXPECT_EQ(error, std::string(EngineError::cancelled().what()));
    bool gone = false;
    // The process may take a moment to vanish from the process list, so it is looked for up to 100
    // times with 20 ms between, about 2 s.
    for (int i = 0; i < 100 && !gone; ++i) {
        gone = testing::processes_mentioning(base.string()).empty();
        if (!gone) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(gone) << "whisper kept running";
    EXPECT_EQ(dir.names(), std::vector<std::string>{"long.wav"});
}

TEST_F(WhisperProgram, SigtermEndsTheRunAtOnceWithoutASubRipFile)
{
    const fs::path long_wav = write_long_recording();
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    // Started directly and not through run(), because the test needs the process id to send the
    // signal. The parent closes its own write end straight afterwards; while that stayed open,
    // getline below would wait forever if the child ended without a progress line.
    const pid_t pid = spawn_child(
        program_command("whisper", subtitle_args(testing::tiny_whisper_model(), long_wav, dir / "ended", "en", false)),
        -1, pipe_fds[1], pipe_fds[1]);
    ::close(pipe_fds[1]);

    // Once a progress line shows, the transcription is under way.
    std::FILE* lines = ::fdopen(pipe_fds[0], "r");
    // A null pointer and a zero capacity let getline allocate the buffer and enlarge it as needed;
    // the test owns it and frees it once the loop is over.
    char* line = nullptr;
    std::size_t capacity = 0;
    bool transcribing = false;
    while (!transcribing && ::getline(&line, &capacity, lines) > 0)
        transcribing = std::string(line).find("progress =") != std::string::npos;
    std::free(line);
    ASSERT_TRUE(transcribing);
    ::kill(pid, SIGTERM);
    // The read end stays open until the child has ended, since a write to a closed pipe could end
    // it by SIGPIPE instead. The child is also not reaped yet, so its id cannot have passed to
    // another process.
    EXPECT_TRUE(testing::process_ends_soon(pid));
    std::fclose(lines);
    // Ending by a signal is reported as 128 plus its number, as shells do: 128 + 15 = 143.
    EXPECT_EQ(reap_child(pid), 128 + SIGTERM);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"long.wav"});
}

} // namespace
} // namespace ruvo
