#pragma once
// A workbook that is slow to read honestly: worksheets of a gigabyte of empty
// elements each, stored in a megabyte apiece. For the tests of stop requests.

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo::testing
{

// A deflated stream that repeats `block` many times costs a few kilobytes to
// store: the block is compressed once up to a full flush, after which nothing
// refers back, so its bytes can simply be repeated.
struct DeflatedPart {
    std::string name, data;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    bool deflated = true;
};

inline std::string deflate_to_flush(z_stream& stream, std::string_view input, int flush)
{
    std::string out(deflateBound(&stream, input.size()) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    ::deflate(&stream, flush);
    out.resize(out.size() - stream.avail_out);
    return out;
}

inline DeflatedPart repeated_part(std::string name, std::string_view head, std::string_view block, std::size_t times,
                                  std::string_view tail)
{
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    DeflatedPart part{std::move(name), deflate_to_flush(stream, head, Z_FULL_FLUSH), 0, 0};
    const std::string deflated_block = deflate_to_flush(stream, block, Z_FULL_FLUSH);
    part.crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(head.data()), head.size()));
    const uLong block_crc = crc32(0, reinterpret_cast<const Bytef*>(block.data()), block.size());
    for (std::size_t i = 0; i < times; ++i) {
        part.data += deflated_block;
        part.crc = static_cast<std::uint32_t>(crc32_combine(part.crc, block_crc, static_cast<z_off_t>(block.size())));
    }
    part.data += deflate_to_flush(stream, tail, Z_FINISH);
    const uLong tail_crc = crc32(0, reinterpret_cast<const Bytef*>(tail.data()), tail.size());
    part.crc = static_cast<std::uint32_t>(crc32_combine(part.crc, tail_crc, static_cast<z_off_t>(tail.size())));
    part.size = head.size() + block.size() * times + tail.size();
    deflateEnd(&stream);
    return part;
}

inline DeflatedPart stored_part(std::string name, std::string_view bytes)
{
    const auto crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
    return {std::move(name), std::string(bytes), crc, bytes.size(), false};
}

// A ZIP archive of these parts, written field by field.
inline void write_raw_zip(const std::filesystem::path& path, const std::vector<DeflatedPart>& parts)
{
    std::string file, directory;
    const auto put = [](std::string& out, std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    for (const DeflatedPart& part : parts) {
        const std::uint64_t offset = file.size();
        const int method = part.deflated ? 8 : 0;
        put(file, 0x04034b50, 4);
        put(file, 20, 2);
        put(file, 0, 2);
        put(file, method, 2);
        put(file, 0, 4); // time and date
        put(file, part.crc, 4);
        put(file, part.data.size(), 4);
        put(file, part.size, 4);
        put(file, part.name.size(), 2);
        put(file, 0, 2);
        file += part.name;
        file += part.data;

        put(directory, 0x02014b50, 4);
        put(directory, 20, 2);
        put(directory, 20, 2);
        put(directory, 0, 2);
        put(directory, method, 2);
        put(directory, 0, 4);
        put(directory, part.crc, 4);
        put(directory, part.data.size(), 4);
        put(directory, part.size, 4);
        put(directory, part.name.size(), 2);
        put(directory, 0, 6); // extra and comment lengths, disk
        put(directory, 0, 6); // attributes
        put(directory, offset, 4);
        directory += part.name;
    }
    const std::uint64_t directory_at = file.size();
    file += directory;
    put(file, 0x06054b50, 4);
    put(file, 0, 4);
    put(file, parts.size(), 2);
    put(file, parts.size(), 2);
    put(file, directory.size(), 4);
    put(file, directory_at, 4);
    put(file, 0, 2);
    std::ofstream(path, std::ios::binary) << file;
}

// An XLSX of `count` worksheets "S1", "S2", ..., each a gigabyte of empty
// elements: seconds of parsing per sheet from a file of a megabyte per sheet.
inline void write_slow_xlsx(const std::filesystem::path& path, int count)
{
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    std::string sheets, links;
    std::vector<DeflatedPart> parts;
    std::string block;
    for (int i = 0; i < 1 << 18; ++i)
        block += "<x/>";
    for (int i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        sheets += "<sheet name=\"S" + n + "\" r:id=\"s" + n + "\"/>";
        links +=
            "<Relationship Id=\"s" + n + "\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
        parts.push_back(repeated_part("xl/worksheets/sheet" + n + ".xml", "<worksheet><sheetData>", block, 1000,
                                      "</sheetData></worksheet>"));
    }
    parts.push_back(stored_part("_rels/.rels", "<Relationships><Relationship Id=\"r1\" Type=\"" + rel +
                                                   "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"));
    parts.push_back(
        stored_part("xl/workbook.xml", "<workbook xmlns:r=\"" + rel + "\"><sheets>" + sheets + "</sheets></workbook>"));
    parts.push_back(stored_part("xl/_rels/workbook.xml.rels", "<Relationships>" + links + "</Relationships>"));
    write_raw_zip(path, parts);
}

} // namespace ruvo::testing
