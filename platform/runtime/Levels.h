#pragma once
// The levels that table and window operations return.

namespace platform::level {
constexpr int Benign = 0;    // success
constexpr int Fatal = 3;     // the program ends
constexpr int Cancelled = 4; // the user declined
constexpr int Notify = 5;    // failed or declined, already reported
} // namespace platform::level
