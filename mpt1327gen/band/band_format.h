// SPDX-License-Identifier: GPL-2.0-or-later
// The band's I/Q sample formats, as SDR programs write them: interleaved
// I, Q pairs of
//   cu8   unsigned 8-bit, 127.5 the zero (rtl_sdr): 127.5 + 127.5 x rounded,
//         limited to 0..255;
//   cs16  signed 16-bit little-endian: 32767 x rounded, limited;
//   cf32  32-bit float little-endian (gqrx);
//   sigmf cf32 in a .sigmf-data file beside its .sigmf-meta description.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

enum band_format { BAND_CU8, BAND_CS16, BAND_CF32, BAND_SIGMF };

// The format named by text ("cu8", "cs16", "cf32", "sigmf"): 0 with *f
// set, or -1.
int band_format_parse(const char *text, band_format *f);

// Bytes of one I/Q pair in format f.
size_t band_format_bytes(band_format f);

// n I/Q pairs i[k], q[k] (full scale 1) in format f into out (n times
// band_format_bytes(f) bytes).
void band_format_pack(band_format f, const float *i, const float *q, size_t n, uint8_t *out);

// The two file names of a SigMF recording named name (its base, or the
// base with .sigmf-data or .sigmf-meta) into data and meta, each of cch
// bytes. Returns 0, or -1 when they do not fit.
int band_sigmf_names(const char *name, char *data, char *meta, size_t cch);

// Writes the SigMF description of a recording of cf32 at rate samples a
// second centred on center hertz to f: the global core:datatype
// "cf32_le", core:sample_rate, core:version, core:recorder,
// core:description, and one capture at sample 0 with core:frequency.
// Returns 0, or -1 when writing fails.
int band_sigmf_meta(FILE *f, int rate, int64_t center);
