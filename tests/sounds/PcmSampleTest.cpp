#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/sounds/SoundTestSupport.hpp"
#include "tests/support/TempHome.hpp"
#include "sounds/PcmSample.hpp"

namespace tarnwick {
namespace {

// A WAV file of any encoding: a header around `data` as given.
std::vector<std::uint8_t> rawWav(unsigned formatCode, unsigned channels, unsigned bits, std::vector<std::uint8_t> data,
                                 bool extensible = false) {
    std::vector<std::uint8_t> bytes;
    auto put16 = [&bytes](unsigned v) {
        bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    };
    auto put32 = [&put16](unsigned v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    auto text = [&bytes](const char* four) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(four[i]));
    };
    const unsigned fmtSize = extensible ? 40 : 16;
    text("RIFF");
    put32(4 + 8 + fmtSize + 8 + static_cast<unsigned>(data.size()));
    text("WAVE");
    text("LIST");  // a chunk the decoder must step over
    put32(3);
    bytes.insert(bytes.end(), {'a', 'b', 'c', 0});
    text("fmt ");
    put32(fmtSize);
    put16(extensible ? 0xFFFE : formatCode);
    put16(channels);
    put32(8000);
    put32(8000 * channels * bits / 8);
    put16(channels * bits / 8);
    put16(bits);
    if (extensible) {
        put16(22);
        put16(bits);
        put32(0);
        put16(formatCode);  // the sub-format GUID's first bytes
        for (int i = 0; i < 14; ++i) bytes.push_back(0);
    }
    text("data");
    put32(static_cast<unsigned>(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

std::vector<std::uint8_t> floatBytes(std::vector<float> values) {
    std::vector<std::uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

struct DecodeCase {
    const char* what;
    std::vector<std::uint8_t> file;
    AudioFormat format;
    std::vector<float> samples;
};

TEST(PcmSample, DecodesEachEncodingToFloats) {
    const DecodeCase cases[] = {
        {"8-bit", rawWav(1, 1, 8, {128, 255, 0}), {8000, 1}, {0.0f, 127 / 128.0f, -1.0f}},
        {"16-bit stereo", rawWav(1, 2, 16, {0x00, 0x40, 0x00, 0xC0}), {8000, 2}, {0.5f, -0.5f}},
        {"24-bit", rawWav(1, 1, 24, {0x00, 0x00, 0x40}), {8000, 1}, {0.5f}},
        {"32-bit", rawWav(1, 1, 32, {0x00, 0x00, 0x00, 0xC0}), {8000, 1}, {-0.5f}},
        {"float", rawWav(3, 1, 32, floatBytes({0.25f, 2.0f})), {8000, 1}, {0.25f, 1.0f}},
        {"extensible float", rawWav(3, 1, 32, floatBytes({-0.75f}), true), {8000, 1}, {-0.75f}},
        {"empty data", rawWav(1, 1, 16, {}), {8000, 1}, {}},
    };
    for (const DecodeCase& c : cases) {
        const PcmSample sample = decodeWav(c.file);
        EXPECT_EQ(sample.format, c.format) << c.what;
        ASSERT_EQ(sample.samples.size(), c.samples.size()) << c.what;
        for (std::size_t i = 0; i < c.samples.size(); ++i) EXPECT_NEAR(sample.samples[i], c.samples[i], 1e-6) << c.what;
    }
}

TEST(PcmSample, RefusesWhatItCannotPlay) {
    std::vector<std::uint8_t> truncated = rawWav(1, 1, 16, {1, 2, 3, 4});
    truncated.resize(truncated.size() - 2);
    std::vector<std::uint8_t> noData = rawWav(1, 1, 16, {});
    noData.resize(noData.size() - 8);
    const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
        {"empty", {}},
        {"not RIFF", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}},
        {"no chunks", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}},
        {"truncated data", truncated},
        {"no data chunk", noData},
        {"compressed", rawWav(2, 1, 4, {0, 0})},
        {"12-bit", rawWav(1, 1, 12, {0, 0})},
        {"64-bit float", rawWav(3, 1, 64, std::vector<std::uint8_t>(8))},
        {"no channels", rawWav(1, 0, 16, {0, 0})},
        {"nine channels", rawWav(1, 9, 16, std::vector<std::uint8_t>(18))},
    };
    for (const auto& [what, file] : cases) EXPECT_THROW(decodeWav(file), SampleFileError) << what;
}

TEST(PcmSample, ConvertsChannelsAndRate) {
    PcmSample stereo{{8000, 2}, {0.25f, 0.75f, -0.25f, -0.75f}};
    EXPECT_EQ(convertSample(stereo, {8000, 1}).samples, (std::vector<float>{0.5f, -0.5f}));

    PcmSample mono{{8000, 1}, {0.0f, 1.0f, 0.0f}};
    EXPECT_EQ(convertSample(mono, {8000, 2}).samples, (std::vector<float>{0, 0, 1, 1, 0, 0}));

    // Twice the rate: every second frame lies halfway between two.
    const PcmSample doubled = convertSample(mono, {16000, 1});
    EXPECT_EQ(doubled.format, (AudioFormat{16000, 1}));
    EXPECT_EQ(doubled.samples, (std::vector<float>{0.0f, 0.5f, 1.0f, 0.5f, 0.0f}));

    const PcmSample halved = convertSample(PcmSample{{16000, 1}, {0, 0.5f, 1, 0.5f, 0}}, {8000, 1});
    EXPECT_EQ(halved.samples, (std::vector<float>{0, 1, 0}));
}

TEST(PcmSample, LoadsAFileAndReportsAMissingOne) {
    test::TempDir dir;
    test::writeBytes(dir / "a.wav", test::wavBytes({0.5f, -0.5f}));
    EXPECT_EQ(loadWavFile(dir / "a.wav").frameCount(), 2u);
    EXPECT_THROW(loadWavFile(dir / "missing.wav"), std::system_error);
}

}  // namespace
}  // namespace tarnwick
