#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/AudioOutput.hpp"

namespace tarnwick {

// A sample file that cannot be used, with the reason.
class SampleFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One sound decoded completely into memory: interleaved float frames in
// [-1, 1] at the format's rate.
struct PcmSample {
    AudioFormat format;
    std::vector<float> samples;  // frameCount() * format.channels values

    std::uint32_t frameCount() const {
        return format.channels > 0 ? static_cast<std::uint32_t>(samples.size() / format.channels) : 0;
    }
};

// Decodes a RIFF/WAVE file: integer PCM of 8, 16, 24 or 32 bits, or 32-bit
// float, 1 to 8 channels. Throws `SampleFileError` for anything else, for a
// truncated file and for more frames than a 32-bit count holds.
PcmSample decodeWav(std::span<const std::uint8_t> bytes);
// Reads and decodes `file`; throws `SampleFileError` or `std::system_error`.
PcmSample loadWavFile(const std::filesystem::path& file);

// `sample` in `format`: channels duplicated, averaged or dropped, the rate
// changed by linear interpolation. Returns the sample unchanged when it is
// already in that format.
PcmSample convertSample(const PcmSample& sample, const AudioFormat& format);

}  // namespace tarnwick
