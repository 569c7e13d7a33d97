#pragma once
// The speech model and recording the whisper tests run: a tiny model generated at test
// time by tests/models/tiny_whisper.py, which "hears" the sentence of whisper.cpp's own
// sample recording (jfk.wav) in any audio, and that recording from the test-only packages.

#include <filesystem>

namespace ruvo::testing
{

// The tiny model, generated once per test process into a temporary folder; its run on
// any recording gives " And so my fellow Americans," from 0 to 3 s and " ask not what your
// country can do for you, ask what you can do for your country." from 3 to 11 s.
const std::filesystem::path& tiny_whisper_model();

// whisper.cpp's sample: 11 s of 16 kHz mono 16-bit PCM speech.
std::filesystem::path jfk_recording();

} // namespace ruvo::testing
