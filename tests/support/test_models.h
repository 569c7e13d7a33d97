#pragma once
// The ONNX models the tests run: small networks generated at test time by the Python
// scripts in tests/models, and the real background model of the test-only packages.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ruvo::testing
{

// Runs tests/models/{script} with the output path and the further arguments, and
// answers the output path; a script that fails fails the test.
std::filesystem::path generate_model(const std::string& script, const std::vector<std::string>& args,
                                     const std::filesystem::path& output);

// The real u2netp.onnx and the photograph that comes with it (lenna.png), from the
// test-only npm package that scripts/setup-deps installs.
std::filesystem::path real_background_model();
std::filesystem::path background_test_photograph();

} // namespace ruvo::testing
