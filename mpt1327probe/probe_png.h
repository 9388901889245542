// SPDX-License-Identifier: GPL-2.0-or-later
// The signal probe's picture of a run's record (probe_trace), drawn with
// cairo into a PNG file of PROBE_PNG_WIDTH x PROBE_PNG_HEIGHT pixels: a
// heading with the input, the date, the verdict and the key figures, then
// four panels: the level over time (peak, RMS and DC offset a step of the
// record, a second in runs up to PROBE_TRACE_STEPS seconds, with bands for
// too low, the target and clipping), the spectrum in dBFS on a
// logarithmic frequency axis with the two tones and any mains hum marked,
// the eye diagram (the tone detector's output folded on two symbol
// periods about the decision instant, where the tones are) and the
// verified and failed codewords a second (a step's mean).
#pragma once
#include <cstdint>
#include <cstdio>

#include "probe_trace.h"

constexpr int PROBE_PNG_WIDTH = 1200;
constexpr int PROBE_PNG_HEIGHT = 900;

// Panels, in pixels: left, top, width, height of each plot area, in the
// order level, spectrum, eye, codewords.
struct probe_png_area {
    int x, y, w, h;
};
extern const probe_png_area PROBE_PNG_PANELS[4];

// Writes the first bytes of a PNG file (its 8-byte signature) to out and
// flushes them, so that a file that cannot be written is found before
// the run. 0, or -1 with errno set.
int probe_png_begin(FILE *out);

// Draws the run's record tr (ended by probe_trace_finish) and writes the
// rest of the PNG file to out (after probe_png_begin). 0, or -1 with
// errno set when it cannot be written.
int probe_png_write(FILE *out, const probe_trace *tr);
