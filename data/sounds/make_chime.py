#!/usr/bin/env python3
"""Writes quorvel-alarm.wav: a soft two-tone chime (0.4 s, 22050 Hz,
16-bit mono). The file is committed; run this only to change the sound."""
import math
import struct
import sys
import wave

RATE = 22050
LENGTH = 0.4


def bell(t, start, freq):
    """A struck tone: quick attack, exponential decay, a few partials."""
    t -= start
    if t < 0:
        return 0.0
    attack = min(1.0, t / 0.004)
    decay = math.exp(-t / 0.11)
    partials = (math.sin(2 * math.pi * freq * t)
                + 0.35 * math.sin(2 * math.pi * 2 * freq * t)
                + 0.12 * math.sin(2 * math.pi * 3.01 * freq * t))
    return attack * decay * partials


def main(path):
    count = int(RATE * LENGTH)
    samples = []
    for i in range(count):
        t = i / RATE
        v = bell(t, 0.0, 987.77) + 0.9 * bell(t, 0.13, 783.99)  # B5, then G5
        fade = min(1.0, (count - i) / (0.03 * RATE))
        samples.append(v * fade)
    peak = max(abs(s) for s in samples)
    scale = 0.6 * 32767 / peak
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", int(round(s * scale))) for s in samples))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "quorvel-alarm.wav")
