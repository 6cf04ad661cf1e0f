// The terminal's single-key mode for key input, and putting its mode back.
#pragma once

namespace vx {

// Switches the terminal on descriptor to reading single keys (no line
// editing, no echo by the terminal; Ctrl-C still interrupts). False when it
// is not a terminal or cannot be switched.
bool enterSingleKeyMode(int descriptor);

// Puts back the mode saved by enterSingleKeyMode, if it is still changed.
// Async-signal-safe.
void restoreTerminal();

}  // namespace vx
