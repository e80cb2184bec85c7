#pragma once

namespace platform::graph {

// The layer's global audio settings. Any thread; the engine reads them when it starts.
class Settings
{
public:
    // Buffer length steps: step k means 2^(k+5) frames, 32 (shortest) to 4096 (longest).
    enum class BufferLength { VeryShort = 0, Short, Medium, Default, Long, VeryLong, Huge, Longest };
    static constexpr BufferLength kShortest = BufferLength::VeryShort;

    static double sampleRate();
    static void setSampleRate(double sampleRate); // ignored unless finite and within 8 kHz to 384 kHz
    static BufferLength bufferLength();
    static void setBufferLength(BufferLength length);
    static int bufferFrames(); // frames of the current step
    static int frames(BufferLength length);
    static double ioBufferDuration(); // bufferFrames() / sampleRate(), seconds
};

} // namespace platform::graph
