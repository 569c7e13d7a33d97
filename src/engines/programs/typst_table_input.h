#pragma once
// What the Typst table source needs of a sheet: its name and the text of every cell,
// already in the one text form of a cell.

#include <string>
#include <vector>

namespace ruvo
{

struct TypstTable {
    std::string name;
    // Rows of cell texts; rows may differ in length.
    std::vector<std::vector<std::string>> rows;
};

} // namespace ruvo
