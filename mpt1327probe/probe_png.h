// SPDX-License-Identifier: GPL-2.0-or-later
// The signal probe's picture of a run, drawn with cairo into a PNG file
// of PROBE_PNG_WIDTH x PROBE_PNG_HEIGHT pixels, four panels: the level
// over time (peak and RMS a second), the spectrum with the two tones
// marked, the eye diagram (the tone detector's output folded on two
// symbol periods about the decision instant) and the verified and failed
// codewords a second.
#pragma once
#include <cstdint>

#include "probe_measure.h"

constexpr int PROBE_PNG_WIDTH = 1200;
constexpr int PROBE_PNG_HEIGHT = 900;

// Panels, in pixels: left, top, width, height of each plot area, in the
// order level, spectrum, eye, codewords.
struct probe_png_area {
    int x, y, w, h;
};
extern const probe_png_area PROBE_PNG_PANELS[4];

// Starts collecting the picture's data.
void probe_png_start();

// Adds a block: its samples x[0 .. n), its sums b, and the tone detector's
// output left by probe_measure_block for it.
void probe_png_block(const uint8_t *x, int n, const probe_sums *b);

// Draws what was collected, with the run's sums total, into the PNG file
// path. 0, or -1 when it cannot be written.
int probe_png_write(const char *path, const probe_sums *total);
