// Build-time embedder: compresses every file of a folder with Brotli and writes a C++
// source holding them as a table sorted by path, for ruvo::AssetTable.
//
//   embed_assets <function-name> <input-folder> <output.cpp>
//
// The source defines `ruvo::AssetTable <function-name>()`. The output file is only
// rewritten when its content changes, so an unchanged page does not relink anything.

#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

std::string read_all(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string compress(const std::string& bytes)
{
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                               reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data()))) {
        throw std::runtime_error("brotli compression failed");
    }
    out.resize(size);
    return out;
}

// A C string literal for a key: only printable ASCII passes unescaped.
std::string c_string(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f && c != '?') {
            out += static_cast<char>(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%03o", c);
            out += escape;
        }
    }
    return out + "\"";
}

struct Entry {
    std::string key;
    std::string data;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: embed_assets <function-name> <input-folder> <output.cpp>\n";
        return 2;
    }
    const std::string function = argv[1];
    const fs::path root = argv[2];
    const fs::path output = argv[3];
    try {
        std::vector<Entry> entries;
        for (const auto& item :
             fs::recursive_directory_iterator(root, fs::directory_options::follow_directory_symlink)) {
            if (!item.is_regular_file()) continue;
            std::string key;
            for (const auto& part : fs::relative(item.path(), root))
                key += "/" + part.string();
            entries.push_back({key, compress(read_all(item.path()))});
        }
        // The lookup is a binary search over byte-wise ordered keys.
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });

        std::ostringstream source;
        source << "// Written by tools/embed_assets from " << root.filename().string() << "; do not edit.\n"
               << "#include \"config/assets.h\"\n\nnamespace {\n";
        for (std::size_t i = 0; i < entries.size(); ++i) {
            source << "alignas(16) const unsigned char data_" << i << "[] = {";
            const auto& data = entries[i].data;
            for (std::size_t b = 0; b < data.size(); ++b) {
                if (b % 20 == 0) source << "\n";
                source << static_cast<unsigned>(static_cast<unsigned char>(data[b])) << ',';
            }
            source << "};\n";
        }
        source << "const ruvo::EmbeddedAsset records[] = {\n";
        for (std::size_t i = 0; i < entries.size(); ++i) {
            source << "    {" << c_string(entries[i].key) << ", data_" << i << ", sizeof data_" << i << "},\n";
        }
        if (entries.empty()) source << "    {\"\", nullptr, 0},\n";
        source << "};\n}  // namespace\n\nnamespace ruvo {\nAssetTable " << function << "()\n{\n"
               << "    return AssetTable(std::span<const EmbeddedAsset>(records, " << entries.size() << "));\n}\n"
               << "}  // namespace ruvo\n";

        std::string text = source.str();
        std::error_code error;
        if (fs::exists(output, error) && read_all(output) == text) return 0;
        fs::path temp = output;
        temp += ".tmp";
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out << text;
            if (!out) throw std::runtime_error("cannot write " + temp.string());
        }
        fs::rename(temp, output);
    } catch (const std::exception& e) {
        std::cerr << "embed_assets: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
