#pragma once
// How a CSV file is written: its separator and its character set.

namespace ruvo
{

enum class CsvEncoding { Utf8, Latin1 };

struct CsvDialect {
    char delimiter = ',';
    CsvEncoding encoding = CsvEncoding::Utf8;

    friend bool operator==(const CsvDialect&, const CsvDialect&) = default;
};

} // namespace ruvo
