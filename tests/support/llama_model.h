#pragma once
// The tiny language model the tests run llama with: generated once per test process by
// tests/models/tiny_llama.py with the GGUF writer of the llama.cpp sources that the
// test-only npm packages carry. Its planted answers:
//   a prompt ending in a line feed (every chat prompt) -> "Short answer." and end of text;
//   a prompt ending in "~" -> " again and again and ..." without end.

#include <filesystem>
#include <string>

namespace ruvo::testing
{

inline constexpr const char* tiny_llama_answer = "Short answer.";
inline constexpr char tiny_llama_endless_marker = '~';

// The model file; the first call clones the sources and writes it (a few seconds).
std::filesystem::path tiny_llama_model();

// The llama.cpp sources cloned from the test-only package, for the whole test process.
std::filesystem::path llama_cpp_sources();

} // namespace ruvo::testing
