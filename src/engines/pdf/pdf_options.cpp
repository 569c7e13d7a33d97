// The options as a whole: the operation found by its name, then its own reader and
// rules (in ops/), and what the queue needs to know of it.

#include "engines/pdf/pdf_options.h"

#include <array>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/json_options.h"

namespace ruvo
{
namespace
{

using namespace json_options;

template <typename Op> PdfOptions read_operation(const Fields& fields)
{
    if constexpr (requires { &Op::read; }) {
        return Op::read(fields);
    } else {
        static_assert(std::is_empty_v<Op>, "an operation with settings reads them");
        return Op{};
    }
}

using OperationReader = PdfOptions (*)(const Fields&);
constexpr std::size_t kOperationCount = std::variant_size_v<PdfOptions>;

template <std::size_t... I> constexpr auto operation_names(std::index_sequence<I...>)
{
    return std::array<std::string_view, kOperationCount>{std::variant_alternative_t<I, PdfOptions>::name...};
}
template <std::size_t... I> constexpr auto operation_readers(std::index_sequence<I...>)
{
    return std::array<OperationReader, kOperationCount>{&read_operation<std::variant_alternative_t<I, PdfOptions>>...};
}

// In the order of the variant, so the name's place is the alternative to read.
constexpr auto kOperationNames = operation_names(std::make_index_sequence<kOperationCount>{});
constexpr auto kOperationReaders = operation_readers(std::make_index_sequence<kOperationCount>{});

} // namespace

PdfOptions read_pdf_options(const nlohmann::json& value)
{
    // Options given as an array by position are not accepted: the interface always sends objects.
    const Fields fields(value, "internally tagged enum PdfOptions");
    const std::size_t op = read_variant(fields.required("op"), kOperationNames, "variant identifier");
    return kOperationReaders.at(op)(fields);
}

void validate_pdf_options(const PdfOptions& options)
{
    std::visit(
        [](const auto& op) {
            if constexpr (requires { &std::decay_t<decltype(op)>::check; }) op.check();
        },
        options);
}

PdfOptions parse_pdf_options(const nlohmann::json& value)
{
    PdfOptions options = read_pdf_options(value);
    validate_pdf_options(options);
    return options;
}

PdfOpTraits pdf_op_traits(const PdfOptions& options)
{
    return std::visit(
        [](const auto& op) {
            using Op = std::decay_t<decltype(op)>;
            PdfOpTraits traits;
            if constexpr (requires { Op::combines_inputs; }) traits.combines_inputs = Op::combines_inputs;
            if constexpr (requires { Op::model; }) traits.model = Op::model;
            if constexpr (requires { Op::runs_programs_only; }) traits.runs_programs_only = Op::runs_programs_only;
            if constexpr (requires { Op::page_sharing; }) traits.page_sharing = Op::page_sharing;
            if constexpr (requires { Op::edits_pages; }) traits.edits_pages = Op::edits_pages;
            return traits;
        },
        options);
}

bool pdf_options_combine_inputs(const PdfOptions& options)
{
    return pdf_op_traits(options).combines_inputs;
}

std::optional<std::string_view> pdf_options_model(const PdfOptions& options)
{
    return pdf_op_traits(options).model;
}

} // namespace ruvo
