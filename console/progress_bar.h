// The solid cells of the per-member progress bar.
#pragma once

#include <cstdint>

namespace vx {

inline constexpr uint8_t LIGHT_SHADE = 0xB0;
inline constexpr uint8_t FULL_BLOCK = 0xDB;
inline constexpr uint16_t PROGRESS_BAR_WIDTH = 10;

// Draws the cells due for done of total and stores the new count in
// drawnCells (also when it is smaller than before).
void advanceProgressBar(uint32_t done, uint32_t total, uint16_t width, uint16_t& drawnCells);

}  // namespace vx
