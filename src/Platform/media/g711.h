#pragma once

#include <cstdint>

// G.711 µ-law, the cameras' talk-back and audio codec.
namespace G711 {
uint8_t linear_to_ulaw(int16_t sample);
int16_t ulaw_to_linear(uint8_t code);
} // namespace G711
