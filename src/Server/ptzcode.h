#pragma once

// Command codes of a camera's PTZ: the product-test moves (`ptz_test`) and
// the PTZ control commands (`ptz_control`).
namespace PtzCode {
// Product-test moves; 0 stops whatever moves.
constexpr int kStop = 0;
constexpr int kUp = 1;
constexpr int kDown = 2;
constexpr int kLeft = 3;
constexpr int kRight = 4;

// PTZ control; speed 0 stops the command given.
constexpr int kZoomPlus = 11;
constexpr int kZoomMinus = 12;
constexpr int kFocusPlus = 13;
constexpr int kFocusMinus = 14;
constexpr int kLeftUp = 25;
constexpr int kRightUp = 26;
constexpr int kLeftDown = 27;
constexpr int kRightDown = 28;
} // namespace PtzCode
