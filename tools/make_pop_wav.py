#!/usr/bin/env python3
"""Writes the studio's feedback sound, studio/res/stf/pop.wav: a short,
soft pop (a falling tone under a fast decay), 22050 Hz, 16-bit mono.

    python3 tools/make_pop_wav.py [out.wav]
"""
import math
import struct
import sys
import wave

RATE = 22050
SECONDS = 0.07


def samples():
    count = int(RATE * SECONDS)
    phase = 0.0
    for i in range(count):
        t = i / RATE
        # The pitch falls from 900 Hz to 300 Hz; the level rises in 2 ms and
        # dies away exponentially, so the sound starts and ends without a click.
        frequency = 300.0 + 600.0 * math.exp(-t * 60.0)
        phase += 2.0 * math.pi * frequency / RATE
        attack = min(1.0, t / 0.002)
        release = min(1.0, (SECONDS - t) / 0.005)
        level = 0.6 * attack * release * math.exp(-t * 45.0)
        yield int(32767 * level * math.sin(phase))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "studio/res/stf/pop.wav"
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", s) for s in samples()))


if __name__ == "__main__":
    main()
