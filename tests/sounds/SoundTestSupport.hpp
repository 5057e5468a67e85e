#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tarnwick::test {

// A 16-bit integer WAV file's bytes: `values` interleaved, in [-1, 1].
inline std::vector<std::uint8_t> wavBytes(const std::vector<float>& values, int channels = 1, int rate = 48000) {
    std::vector<std::uint8_t> bytes;
    auto put16 = [&bytes](unsigned value) {
        bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    };
    auto put32 = [&put16](unsigned value) {
        put16(value & 0xFFFF);
        put16(value >> 16);
    };
    auto text = [&bytes](const char* four) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(four[i]));
    };
    const unsigned data = static_cast<unsigned>(values.size() * 2);
    text("RIFF");
    put32(36 + data);
    text("WAVE");
    text("fmt ");
    put32(16);
    put16(1);
    put16(static_cast<unsigned>(channels));
    put32(static_cast<unsigned>(rate));
    put32(static_cast<unsigned>(rate * channels * 2));
    put16(static_cast<unsigned>(channels * 2));
    put16(16);
    text("data");
    put32(data);
    for (float value : values) put16(static_cast<std::uint16_t>(static_cast<std::int16_t>(value * 32767)));
    return bytes;
}

inline void writeBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void writeText(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::trunc) << text;
}

}  // namespace tarnwick::test
