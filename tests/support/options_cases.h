#pragma once
// Tables of job options and the refusal each must get from an options reader.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"

namespace ruvo::testing
{

// The error text the user would see when `parse` reads the options, or "" when they pass.
// Every refusal must be an invalid-options error.
template <typename Parse> std::string options_error(const Parse& parse, const nlohmann::json& options)
{
    try {
        parse(options);
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::InvalidOptions);
        return error.what();
    }
    return "";
}

struct OptionsCase {
    nlohmann::json options;
    std::string error; // after "Invalid options: "; "" when the options pass
};

template <typename Parse> void expect_options_cases(const Parse& parse, const std::vector<OptionsCase>& cases)
{
    for (const OptionsCase& c : cases) {
        const std::string expected = c.error.empty() ? "" : "Invalid options: " + c.error;
        EXPECT_EQ(options_error(parse, c.options), expected) << c.options.dump();
    }
}

} // namespace ruvo::testing
