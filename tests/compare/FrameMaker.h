// Frames for the comparison's tests and benchmarks: plain buffers with
// optional row padding, filled with noise or with a photo-like scene.
#ifndef FRAME_MAKER_H
#define FRAME_MAKER_H

#include "DeltaCompare.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

struct TestFrame {
    std::vector<uint8> mem;
    DeltaFrame frame;

    TestFrame(int32 width, int32 height, int32 padBytes = 0)
    {
        int32 bpr = width * 4 + padBytes;
        // One spare byte in front so the pixels are not even 4-byte aligned;
        // a real bitmap is, the code must not rely on it.
        mem.assign((size_t)bpr * (height > 0 ? height : 0) + 1, 0xee);
        frame.bits = mem.data() + 1;
        frame.width = width;
        frame.height = height;
        frame.bytesPerRow = bpr;
        for (int32 y = 0; y < height; y++)
            memset(Row(y), 0, (size_t)width * 4);
    }

    uint8* Row(int32 y) { return mem.data() + 1 + (size_t)y * frame.bytesPerRow; }

    void Set(int32 x, int32 y, uint8 r, uint8 g, uint8 b, uint8 a = 255)
    {
        uint8* p = Row(y) + (size_t)x * 4;
        p[0] = b;
        p[1] = g;
        p[2] = r;
        p[3] = a;
    }

    void Fill(uint8 r, uint8 g, uint8 b, uint8 a = 255)
    {
        for (int32 y = 0; y < frame.height; y++) {
            for (int32 x = 0; x < frame.width; x++)
                Set(x, y, r, g, b, a);
        }
    }

    // Every byte random, alpha included (it must not count).
    void Noise(uint32 seed)
    {
        std::mt19937 rng(seed);
        for (int32 y = 0; y < frame.height; y++) {
            for (int32 x = 0; x < frame.width * 4; x++)
                Row(y)[x] = (uint8)rng();
        }
    }

    // A smooth scene of gradients and a soft blob with sensor noise; shift
    // moves the scene and moved adds a bright object, as in the next frame
    // of a webcam.
    void Photo(uint32 seed, int32 shift = 0, bool moved = false, float noise = 6.0f)
    {
        std::mt19937 rng(seed);
        std::normal_distribution<float> grain(0.0f, noise);
        const float w = (float)frame.width, h = (float)frame.height;
        auto clip = [](float c) { return (uint8)(c < 0.0f ? 0.0f : (c > 255.0f ? 255.0f : c)); };
        for (int32 y = 0; y < frame.height; y++) {
            for (int32 x = 0; x < frame.width; x++) {
                float u = (float)(x + shift) / w, v = (float)y / h;
                float sky = 200.0f - 120.0f * v;
                float hills = 60.0f * std::sin(7.0f * u + 2.0f * std::cos(3.0f * v));
                float du = u - 0.3f, dv = v - 0.6f;
                float blob = 90.0f * std::exp(-(du * du + dv * dv) * 40.0f);
                float base = sky + hills + blob;
                if (moved && std::fabs(u - 0.65f) < 0.08f && std::fabs(v - 0.45f) < 0.12f)
                    base = 250.0f;
                Set(x, y, clip(base + 10.0f + grain(rng)), clip(base + grain(rng)),
                    clip(base * 0.8f + grain(rng)), (uint8)(x * 7 + y));
            }
        }
    }
};

struct TestDelta {
    std::vector<uint8> mem;
    DeltaImage image;

    // Rows padded to a multiple of 4 bytes, as a B_CMAP8 bitmap's are; the
    // bytes start as garbage and must all come out written.
    TestDelta(int32 frameWidth, int32 frameHeight, uint8 garbage = 0xcd)
    {
        image.width = frameWidth / 2;
        image.height = frameHeight / 2;
        image.bytesPerRow = (image.width + 3) & ~3;
        mem.assign((size_t)image.bytesPerRow * image.height, garbage);
        image.bits = mem.empty() ? nullptr : mem.data();
    }

    uint8 At(int32 x, int32 y) const { return mem[(size_t)y * image.bytesPerRow + x]; }
};

#endif // FRAME_MAKER_H
