#include "engines/docs/office_package_size.h"

#include <string>

#include "core/error.h"
#include "engines/programs/libreoffice.h"
#include "sheets/zip_package.h"

namespace ruvo
{

void check_office_package_size(const std::filesystem::path& input)
{
    std::uint64_t unpacked = 0;
    try {
        unpacked = sheets::ZipPackage(input).unpacked_size();
    } catch (const std::exception&) {
        return;
    }
    if (unpacked > office_unpacked_limit) throw EngineError::message(std::string(document_memory_message));
}

} // namespace ruvo
