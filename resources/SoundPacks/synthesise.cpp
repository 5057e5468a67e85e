// Writes the keypress sound packs that ship with Tarnwick: each pack a folder
// with its "config.json" and 16-bit mono WAV samples at 48 kHz. Every sample
// is synthesised here (a noise transient, a low body and a plate resonance,
// shaped by decaying envelopes) from fixed seeds, so each build writes the
// same bytes. Usage: synthesise <output folder>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr double kPi = 3.14159265358979323846;

// A small deterministic generator (xorshift), so the output never depends on
// the standard library's distributions.
struct Noise {
    std::uint64_t state;
    double next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<double>(state >> 11) / static_cast<double>(1ULL << 53) * 2.0 - 1.0;
    }
};

// The voice of one key: its loudness and how it rings.
struct Click {
    double body = 240;         // Hz, the low "thock" of the key hitting the case
    double bodyDecay = 0.010;  // s
    double plate = 2200;       // Hz, the ring of the plate and stem
    double plateDecay = 0.004; // s
    double transient = 0.6;    // loudness of the first contact
    double bottomOut = 0.008;  // s until the second, softer contact (0: none)
    double length = 0.070;     // s
    double gain = 0.8;         // peak of the written sample
};

std::vector<double> synthesise(const Click& click, std::uint64_t seed) {
    Noise noise{seed * 0x9E3779B97F4A7C15ULL + 1};
    const int frames = static_cast<int>(click.length * kRate);
    // Small differences per seed keep repeated keys from sounding identical.
    const double detune = 1.0 + 0.04 * noise.next();
    std::vector<double> out(static_cast<std::size_t>(frames));
    double previous = 0;
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double raw = noise.next();
        const double highPassed = raw - previous;  // contact noise is bright
        previous = raw;
        double value = click.transient * highPassed * std::exp(-t / 0.0015);
        const double attack = std::min(1.0, t / 0.0006);
        const double bodyHz = click.body * detune * (1.0 + 0.15 * std::exp(-t / 0.004));
        value += 0.7 * attack * std::sin(2 * kPi * bodyHz * t) * std::exp(-t / click.bodyDecay);
        value += 0.25 * attack * std::sin(2 * kPi * click.plate * detune * t) * std::exp(-t / click.plateDecay);
        if (click.bottomOut > 0 && t >= click.bottomOut) {
            const double s = t - click.bottomOut;
            value += 0.35 * click.transient * highPassed * std::exp(-s / 0.001);
            value += 0.3 * std::sin(2 * kPi * bodyHz * 1.3 * s) * std::exp(-s / (click.bodyDecay * 0.6));
        }
        // A short fade at the end, so no sample stops with a step.
        const double tail = std::min(1.0, (click.length - t) / 0.005);
        out[static_cast<std::size_t>(i)] = value * tail;
    }
    double peak = 0;
    for (double value : out) peak = std::max(peak, std::abs(value));
    if (peak > 0) {
        for (double& value : out) value *= click.gain / peak;
    }
    return out;
}

void put16(std::ofstream& file, std::uint16_t value) {
    const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    file.write(bytes, 2);
}

void put32(std::ofstream& file, std::uint32_t value) {
    put16(file, static_cast<std::uint16_t>(value & 0xFFFF));
    put16(file, static_cast<std::uint16_t>(value >> 16));
}

bool writeWav(const std::filesystem::path& path, const std::vector<double>& samples) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    file.write("RIFF", 4);
    put32(file, 36 + dataBytes);
    file.write("WAVEfmt ", 8);
    put32(file, 16);
    put16(file, 1);  // integer PCM
    put16(file, 1);  // mono
    put32(file, kRate);
    put32(file, kRate * 2);
    put16(file, 2);
    put16(file, 16);
    file.write("data", 4);
    put32(file, dataBytes);
    for (double value : samples) {
        const auto clamped = std::clamp(value, -1.0, 1.0);
        put16(file, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(clamped * 32767))));
    }
    return static_cast<bool>(file);
}

struct Sound {
    std::string name;  // "default", "space", ...
    Click down;
    int downCount = 0;
    Click up;
    int upCount = 0;
};

struct Pack {
    std::string id;
    std::string name;
    std::string category;
    bool supportsKeyUp = false;
    std::vector<Sound> sounds;
};

std::string list(const std::string& prefix, int count) {
    std::string text = "[";
    for (int i = 1; i <= count; ++i) {
        if (i > 1) text += ", ";
        text += "\"" + prefix + std::to_string(i) + ".wav\"";
    }
    return text + "]";
}

bool writePack(const std::filesystem::path& root, const Pack& pack) {
    const std::filesystem::path folder = root / pack.id;
    std::filesystem::create_directories(folder);
    std::uint64_t seed = 1469598103934665603ULL;  // FNV-1a of the id: a fixed seed per pack
    for (unsigned char c : pack.id) seed = (seed ^ c) * 1099511628211ULL;
    std::string sounds;
    for (const Sound& sound : pack.sounds) {
        for (int i = 1; i <= sound.downCount; ++i) {
            if (!writeWav(folder / (sound.name + "-down-" + std::to_string(i) + ".wav"), synthesise(sound.down, ++seed))) return false;
        }
        for (int i = 1; i <= sound.upCount; ++i) {
            if (!writeWav(folder / (sound.name + "-up-" + std::to_string(i) + ".wav"), synthesise(sound.up, ++seed))) return false;
        }
        if (!sounds.empty()) sounds += ",\n";
        sounds += "    \"" + sound.name + "\": {\"down\": " + list(sound.name + "-down-", sound.downCount) +
                  ", \"up\": " + list(sound.name + "-up-", sound.upCount) + "}";
    }
    std::ofstream config(folder / "config.json", std::ios::trunc);
    config << "{\n"
           << "  \"metadata\": {\n"
           << "    \"name\": \"" << pack.name << "\",\n"
           << "    \"brand\": \"Tarnwick\",\n"
           << "    \"author\": \"The Tarnwick developers\",\n"
           << "    \"supportsKeyUp\": " << (pack.supportsKeyUp ? "true" : "false") << ",\n"
           << "    \"category\": \"" << pack.category << "\"\n"
           << "  },\n"
           << "  \"license\": {\"type\": \"Tarnwick keypress sounds notice\", \"url\": \"\"},\n"
           << "  \"sounds\": {\n"
           << sounds << "\n  }\n}\n";
    return static_cast<bool>(config);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: synthesise <output folder>\n", stderr);
        return 2;
    }
    const std::filesystem::path root = argv[1];

    Click tactile{.body = 230, .bodyDecay = 0.011, .plate = 2100, .plateDecay = 0.004, .transient = 0.5, .bottomOut = 0.009};
    Click tactileUp{.body = 420, .bodyDecay = 0.004, .plate = 3100, .plateDecay = 0.002, .transient = 0.4,
                    .bottomOut = 0, .length = 0.040, .gain = 0.5};
    Click tactileWide = tactile;
    tactileWide.body = 150;
    tactileWide.bodyDecay = 0.018;
    tactileWide.plate = 1500;
    tactileWide.length = 0.100;
    Click tactileWideUp = tactileUp;
    tactileWideUp.body = 260;
    Click tactileBack = tactile;
    tactileBack.body = 260;
    tactileBack.plate = 2400;

    Click linear{.body = 320, .bodyDecay = 0.007, .plate = 2900, .plateDecay = 0.003, .transient = 0.8, .bottomOut = 0,
                 .length = 0.055};
    Click linearWide = linear;
    linearWide.body = 190;
    linearWide.bodyDecay = 0.014;
    linearWide.plate = 2000;
    linearWide.length = 0.090;

    const Pack packs[] = {
        {"tarnwick_soft_tactile", "Soft Tactile", "tactile", true,
         {{"default", tactile, 5, tactileUp, 3},
          {"space", tactileWide, 2, tactileWideUp, 1},
          {"enter", tactileWide, 2, tactileWideUp, 1},
          {"backspace", tactileBack, 2, tactileUp, 0}}},
        {"tarnwick_crisp_linear", "Crisp Linear", "linear", false,
         {{"default", linear, 5, {}, 0}, {"space", linearWide, 2, {}, 0}, {"enter", linearWide, 1, {}, 0}}},
    };
    for (const Pack& pack : packs) {
        if (!writePack(root, pack)) {
            std::fprintf(stderr, "synthesise: cannot write the pack %s\n", pack.id.c_str());
            return 1;
        }
    }
    return 0;
}
