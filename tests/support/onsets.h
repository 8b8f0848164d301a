#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

namespace tamsel::test {

// Where percussive hits start in mono samples, in seconds: the first sample
// above `threshold` after at least `quiet` seconds below a quarter of it.
inline std::vector<double> FindOnsets(std::span<const float> samples, double sampleRate, float threshold = 0.02F,
                                      double quiet = 0.03)
{
    std::vector<double> onsets;
    const auto quietFrames = static_cast<std::size_t>(quiet * sampleRate);
    std::size_t quietRun = 0;
    bool armed = true;  // the start counts as quiet
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const float level = std::abs(samples[i]);
        if (level > threshold && armed) {
            onsets.push_back(static_cast<double>(i) / sampleRate);
            armed = false;
        }
        quietRun = level < threshold / 4 ? quietRun + 1 : 0;
        if (quietRun >= quietFrames) armed = true;
    }
    return onsets;
}

// `onsets` (from FindOnsets) of hits that are all the same sound, each moved
// to where its first `length` seconds line up best with the first hit's,
// within `reach` seconds: a threshold alone meets each hit at a slightly
// different point of its waveform, with the reverb of the hits before.
inline std::vector<double> AlignToFirst(std::span<const float> samples, double sampleRate, std::vector<double> onsets,
                                        double reach = 0.002, double length = 0.01)
{
    if (onsets.size() < 2) return onsets;
    const auto frames = static_cast<std::ptrdiff_t>(length * sampleRate);
    const auto shift = static_cast<std::ptrdiff_t>(reach * sampleRate);
    // The window starts a little before the threshold, where the hit begins.
    const auto start = [&](double onset) { return static_cast<std::ptrdiff_t>(std::llround(onset * sampleRate)) - shift; };
    const std::ptrdiff_t first = start(onsets[0]);
    const auto size = static_cast<std::ptrdiff_t>(samples.size());
    const auto at = [&](std::ptrdiff_t i) { return i >= 0 && i < size ? samples[static_cast<std::size_t>(i)] : 0.0F; };
    for (std::size_t n = 1; n < onsets.size(); ++n) {
        const std::ptrdiff_t from = start(onsets[n]);
        std::ptrdiff_t best = 0;
        double bestScore = -1e300;
        for (std::ptrdiff_t s = -shift; s <= shift; ++s) {
            double score = 0;
            for (std::ptrdiff_t i = 0; i < frames; ++i) score += static_cast<double>(at(first + i)) * at(from + s + i);
            if (score > bestScore) {
                bestScore = score;
                best = s;
            }
        }
        onsets[n] = onsets[0] + static_cast<double>(from + best - first) / sampleRate;
    }
    return onsets;
}

// The left channel of interleaved stereo.
inline std::vector<float> LeftChannel(std::span<const float> interleaved)
{
    std::vector<float> left(interleaved.size() / 2);
    for (std::size_t i = 0; i < left.size(); ++i) left[i] = interleaved[2 * i];
    return left;
}

// Both channels of interleaved stereo mixed to one, as a mono device hears them.
inline std::vector<float> MonoMix(std::span<const float> interleaved)
{
    std::vector<float> mono(interleaved.size() / 2);
    for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5F * (interleaved[2 * i] + interleaved[2 * i + 1]);
    return mono;
}

// The value below which `share` of `values` lie.
inline double Percentile(std::vector<double> values, double share)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(std::ceil(share * static_cast<double>(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

}  // namespace tamsel::test
