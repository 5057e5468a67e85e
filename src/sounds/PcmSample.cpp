#include "sounds/PcmSample.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "shared/RegularFile.hpp"

namespace tarnwick {

namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
constexpr int kMaxChannels = 8;
constexpr std::uintmax_t kMaxFileBytes = 64 * 1024 * 1024;  // a key click is a few kilobytes

std::uint32_t readU32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::uint16_t readU16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

struct WavLayout {
    std::uint16_t encoding = 0;
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    std::span<const std::uint8_t> data;
    bool haveFormat = false;
    bool haveData = false;
};

void readFormatChunk(std::span<const std::uint8_t> chunk, WavLayout& layout) {
    if (chunk.size() < 16) throw SampleFileError("the format chunk is too short");
    layout.encoding = readU16(chunk, 0);
    layout.channels = readU16(chunk, 2);
    layout.sampleRate = static_cast<int>(std::min<std::uint32_t>(readU32(chunk, 4), 1'000'000));
    layout.bitsPerSample = readU16(chunk, 14);
    if (layout.encoding == kFormatExtensible) {
        // The sub-format GUID starts with the plain format code.
        if (chunk.size() < 26) throw SampleFileError("the extensible format chunk is too short");
        layout.encoding = readU16(chunk, 24);
    }
    layout.haveFormat = true;
}

WavLayout readLayout(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        throw SampleFileError("not a WAVE file");
    }
    WavLayout layout;
    std::size_t at = 12;
    while (at + 8 <= bytes.size() && !layout.haveData) {
        const std::uint32_t size = readU32(bytes, at + 4);
        const std::size_t body = at + 8;
        const bool isData = std::memcmp(bytes.data() + at, "data", 4) == 0;
        if (size > bytes.size() - body && !isData) throw SampleFileError("a chunk runs past the end of the file");
        const std::size_t available = std::min<std::size_t>(size, bytes.size() - body);
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0) readFormatChunk(bytes.subspan(body, available), layout);
        if (isData) {
            if (available < size) throw SampleFileError("the sample data is truncated");
            layout.data = bytes.subspan(body, available);
            layout.haveData = true;
        }
        at = body + available + (available & 1);  // chunks are padded to even sizes
    }
    if (!layout.haveFormat) throw SampleFileError("the file has no format chunk");
    if (!layout.haveData) throw SampleFileError("the file has no sample data");
    return layout;
}

float decodeValue(const std::uint8_t* value, std::uint16_t encoding, int bits) {
    if (encoding == kFormatFloat) {
        float result;
        std::memcpy(&result, value, sizeof result);
        return std::isfinite(result) ? std::clamp(result, -1.0f, 1.0f) : 0.0f;
    }
    switch (bits) {
    case 8: return (static_cast<int>(value[0]) - 128) / 128.0f;
    case 16: return static_cast<std::int16_t>(value[0] | value[1] << 8) / 32768.0f;
    case 24: {
        const std::int32_t raw = static_cast<std::int32_t>(static_cast<std::uint32_t>(value[0]) << 8 |
                                                           static_cast<std::uint32_t>(value[1]) << 16 |
                                                           static_cast<std::uint32_t>(value[2]) << 24);
        return static_cast<float>(raw / 2147483648.0);
    }
    default: {
        std::int32_t raw;
        std::memcpy(&raw, value, sizeof raw);
        return static_cast<float>(raw / 2147483648.0);
    }
    }
}

}  // namespace

PcmSample decodeWav(std::span<const std::uint8_t> bytes) {
    const WavLayout layout = readLayout(bytes);
    const bool integer = layout.encoding == kFormatPcm &&
                         (layout.bitsPerSample == 8 || layout.bitsPerSample == 16 || layout.bitsPerSample == 24 ||
                          layout.bitsPerSample == 32);
    const bool floating = layout.encoding == kFormatFloat && layout.bitsPerSample == 32;
    if (!integer && !floating) throw SampleFileError("the sample encoding is not supported");
    if (layout.channels < 1 || layout.channels > kMaxChannels) throw SampleFileError("unsupported channel count");
    if (layout.sampleRate < 1000) throw SampleFileError("unsupported sample rate");

    const std::size_t bytesPerValue = static_cast<std::size_t>(layout.bitsPerSample / 8);
    const std::size_t bytesPerFrame = bytesPerValue * static_cast<std::size_t>(layout.channels);
    const std::size_t frames = layout.data.size() / bytesPerFrame;
    if (frames > std::numeric_limits<std::uint32_t>::max()) throw SampleFileError("the file has too many frames");

    PcmSample sample;
    sample.format = {layout.sampleRate, layout.channels};
    sample.samples.resize(frames * static_cast<std::size_t>(layout.channels));
    for (std::size_t i = 0; i < sample.samples.size(); ++i) {
        sample.samples[i] = decodeValue(layout.data.data() + i * bytesPerValue, layout.encoding, layout.bitsPerSample);
    }
    return sample;
}

PcmSample loadWavFile(const std::filesystem::path& file) {
    std::string text;
    try {
        text = readRegularFile(file, kMaxFileBytes);
    } catch (const RegularFileError& error) {
        throw SampleFileError(error.kind() == RegularFileError::Kind::tooLarge ? "the file is too large for a key sound"
                                                                               : "it is not a regular file");
    }
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    return decodeWav(bytes);
}

PcmSample convertSample(const PcmSample& sample, const AudioFormat& format) {
    if (sample.format == format) return sample;
    const int from = sample.format.channels;
    const int to = format.channels;
    const std::uint32_t frames = sample.frameCount();

    // Channels first, at the file's rate.
    std::vector<float> mapped(static_cast<std::size_t>(frames) * to);
    for (std::uint32_t frame = 0; frame < frames; ++frame) {
        const float* in = sample.samples.data() + static_cast<std::size_t>(frame) * from;
        float* out = mapped.data() + static_cast<std::size_t>(frame) * to;
        if (to == 1) {
            float sum = 0;
            for (int c = 0; c < from; ++c) sum += in[c];
            out[0] = sum / static_cast<float>(from);
        } else {
            for (int c = 0; c < to; ++c) out[c] = from == 1 ? in[0] : in[std::min(c, from - 1)];
        }
    }

    PcmSample converted;
    converted.format = format;
    if (sample.format.sampleRate == format.sampleRate || frames == 0) {
        converted.samples = std::move(mapped);
        return converted;
    }
    const double step = static_cast<double>(sample.format.sampleRate) / format.sampleRate;
    const auto outFrames = static_cast<std::size_t>(std::floor((frames - 1) / step)) + 1;
    converted.samples.resize(outFrames * to);
    for (std::size_t frame = 0; frame < outFrames; ++frame) {
        const double position = frame * step;
        const auto index = static_cast<std::size_t>(position);
        const auto next = std::min<std::size_t>(index + 1, frames - 1);
        const auto fraction = static_cast<float>(position - static_cast<double>(index));
        for (int c = 0; c < to; ++c) {
            const float a = mapped[index * to + c];
            const float b = mapped[next * to + c];
            converted.samples[frame * to + c] = a + (b - a) * fraction;
        }
    }
    return converted;
}

}  // namespace tarnwick
