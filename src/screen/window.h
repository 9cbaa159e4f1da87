// The window painter: framed windows in ten border styles and ten layouts, with shadows,
// an opening animation and a title in the top border.
#pragma once

#include <stdint.h>

#include "platform/text.h"

struct Window {
  float Top = 1;
  float Left = 1;
  float Bottom = 2;
  float Right = 2;
  int16_t Foreground = 7;
  int16_t Background = 0;
  int16_t Layout = 0;
  int16_t Style = 0;
  int16_t Shadow = -1;
  int16_t Explode = 0;
  Text<84> Title;
};

/// Draws the window; writes the normalised values and the framed title back into it.
void PaintWindow(Window& Description);
