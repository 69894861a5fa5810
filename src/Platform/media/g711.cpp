/*
 * Converts single 16-bit linear samples to and from 8-bit µ-law codes, one byte per sample. Worked
 * pair: 0 encodes to 0xFF, and 0xFF decodes back to 0.
 */
#include "g711.h"

namespace G711 {

namespace {
constexpr int kBias = 0x84;
constexpr int kClip = 32635;
} // namespace

uint8_t linear_to_ulaw(int16_t sample)
{
    int value = sample;
    const int sign = value < 0 ? 0x80 : 0;
    if (sign)
        value = -value;
    // After the bias, the value is at most 32767, so the highest bit to search is 0x4000.
    if (value > kClip)
        value = kClip;
    value += kBias;
    int exponent = 7;
    // The exponent is the position of the highest set bit from 0x4000 down. For 0, biased to 132,
    // the loop stops at exponent 0, giving mantissa 0 and the code ~0, which is 0xFF.
    for (int mask = 0x4000; (value & mask) == 0 && exponent > 0; mask >>= 1)
        --exponent;
    const int mantissa = (value >> (exponent + 3)) & 0x0f;
    return static_cast<uint8_t>(~(sign | (exponent << 4) | mantissa));
}

int16_t ulaw_to_linear(uint8_t code)
{
    const int u = ~code & 0xff;
    const int exponent = (u >> 4) & 0x07;
    const int mantissa = u & 0x0f;
    const int magnitude = (((mantissa << 3) + kBias) << exponent) - kBias;
    return static_cast<int16_t>((u & 0x80) ? -magnitude : magnitude);
}

} // namespace G711
