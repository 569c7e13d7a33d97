/*
 * Checks how an options record is read from JSON, either as an object by key or as an array by
 * position. Fields checks the shape and length when it is constructed, then its accessors hand
 * single values to a reader or supply a default. Refusals are thrown as EngineError, and
 * as_argument_reason passes them on as std::invalid_argument with the same text.
 */
#include "core/json_options.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "core/error.h"

namespace ruvo::json_options
{
namespace
{

using nlohmann::json;

// The order counts: an array's first element is read as "a", the second as "b" and the third as
// "c".
constexpr std::array<std::string_view, 3> kKeys{"a", "b", "c"};

// The record {a: u32 (required), b: u32 = 7, c: optional u32} read as "a,b,c" (c 0 when absent).
std::string read_record(const json& value, std::string_view name, ArrayForm form)
{
    // A refusal is returned as text as well, so one string column in the tables can hold either
    // the values read or the error.
    try {
        const Fields fields(value, name, kKeys, form);
        const std::uint32_t a = read_u32(fields.required("a"));
        // Only an absent "b" gives 7. A null still reaches read_u32, which refuses it.
        const std::uint32_t b = fields.with_non_null_default("b", 7U, read_u32);
        // Here null and absent both count as no value, and both end up as 0.
        const std::uint32_t c = fields.optional("c", read_u32).value_or(0);
        return std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c);
    } catch (const EngineError& error) {
        return error.payload();
    }
}

TEST(JsonOptionsFields, ReadsAnObjectByKeyAndAnArrayByPosition)
{
    struct Case {
        json value;
        ArrayForm form;
        std::string read;
    };
    // For example, [1] in the leading form gives a = 1 and leaves b and c to their defaults, so it
    // reads "1,7,0". The exact form refuses [1, 2], as it wants all 3, while range(2) accepts 2 or
    // 3 elements.
    const Case cases[] = {
        // The object form is the same whatever the array form.
        {{{"a", 1}, {"b", 2}, {"c", 3}, {"extra", true}}, ArrayForm::leading(), "1,2,3"},
        {{{"a", 1}}, ArrayForm::exact(), "1,7,0"},
        {{{"a", 1}, {"c", nullptr}}, ArrayForm::at_most(), "1,7,0"},
        {{{"a", 1}, {"b", nullptr}}, ArrayForm::range(1), "invalid type: null, expected u32"},
        {{{"b", 1}}, ArrayForm::leading(), "missing field `a`"},
        {json("abc"), ArrayForm::leading(), "invalid type: string \"abc\", expected struct R"},
        {json(nullptr), ArrayForm::exact(), "invalid type: null, expected struct R"},
        // Positions follow the keys; the fields left off take their defaults.
        {json::array({1, 2, 3}), ArrayForm::exact(), "1,2,3"},
        {json::array({1}), ArrayForm::leading(), "1,7,0"},
        {json::array({1, 2, nullptr}), ArrayForm::range(2), "1,2,0"},
        {json::array({1, nullptr}), ArrayForm::at_most(), "invalid type: null, expected u32"},
        // Each form refuses a wrong length in its own words.
        {json::array({1, 2, 3, 4}), ArrayForm::leading(), "invalid length 4, expected fewer elements in array"},
        {json::array(), ArrayForm::leading(), "invalid length 0, expected struct R with 3 elements"},
        {json::array({1, 2}), ArrayForm::exact(), "invalid length 2, expected struct R with 3 elements"},
        {json::array({1, 2, 3, 4}), ArrayForm::exact(), "invalid length 4, expected struct R with 3 elements"},
        {json::array({1}), ArrayForm::range(2), "invalid length 1, expected struct R with 2 to 3 elements"},
        {json::array(), ArrayForm::range(1), "invalid length 0, expected struct R with 1 to 3 elements"},
        {json::array(), ArrayForm::at_most(), "invalid length 0, expected struct R with at most 3 elements"},
        {json::array({1, 2, 3, 4}), ArrayForm::at_most(),
         "invalid length 4, expected struct R with at most 3 elements"},
    };
    for (const auto& [value, form, read] : cases)
        EXPECT_EQ(read_record(value, "struct R", form), read) << value.dump();
}

TEST(JsonOptionsFields, ARecordWithoutANameCountsOnlyItsElements)
{
    // With an empty name the message leaves out "struct R with" and starts straight at the count.
    EXPECT_EQ(read_record(json::array({1, 2}), {}, ArrayForm::exact()), "invalid length 2, expected 3 elements");
}

TEST(JsonOptionsFields, TheObjectOnlyFormRefusesAnArrayAndReadsNullAsAbsent)
{
    const json object{{"a", nullptr}};
    const Fields fields(object, "struct R");
    // Unlike with_non_null_default, this accessor treats null like a missing key, so the null in
    // "a" gives 5.
    EXPECT_EQ(fields.with_default("a", 5, read_i32), 5);
    // A null still counts as given. The pointer leads into the caller's own JSON value, not to a
    // copy, so that value must outlive its use.
    EXPECT_EQ(fields.given("a"), &object["a"]);
    EXPECT_EQ(fields.given("b"), nullptr);
    const json array = json::array({1});
    try {
        // The constructor itself refuses the array, before a field is asked for.
        const Fields refused(array, "struct R");
        ADD_FAILURE();
    } catch (const EngineError& error) {
        EXPECT_EQ(error.payload(), "invalid type: sequence, expected struct R");
    }
}

TEST(JsonOptionsFields, AnArgumentReaderHandsTheRefusalOnAsItsReason)
{
    EXPECT_EQ(as_argument_reason([] { return 3; }), 3);
    try {
        // The return type is spelled out because the body has no return statement and would
        // otherwise be deduced as void.
        as_argument_reason([]() -> int { fail("missing field `a`"); });
        ADD_FAILURE();
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "missing field `a`");
    }
}

} // namespace
} // namespace ruvo::json_options
