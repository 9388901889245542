// SPDX-License-Identifier: GPL-2.0-or-later
// The signal probe's picture. Per second of sound it keeps the peak, the
// AC power and the codeword counts; the spectrum is the mean of Hann-
// windowed 512-point power spectra, two a block; the eye diagram is a
// density grid: every two-symbol stretch of the detector's output in a
// block that carries the tones, centred on a decision instant, drawn as
// line segments interpolated between its samples.
#include "probe_png.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

const probe_png_area PROBE_PNG_PANELS[4] = {
    {80, 50, 480, 340}, {680, 50, 480, 340}, {80, 500, 480, 340}, {680, 500, 480, 340}};

namespace {

constexpr double PI = 3.141592653589793;
constexpr int FFT = 512;
constexpr int BLOCKS_A_SECOND = PROBE_RATE / PROBE_BLOCK;  // blocks in one second of the picture
constexpr int EYE_POINTS = 2 * PROBE_N + 1;  // samples of a trace, -9 .. +9 about the decision
constexpr int EYE_SUB = 8;                   // grid columns per sample step
constexpr int EYE_COLS = (EYE_POINTS - 1) * EYE_SUB + 1;
constexpr int EYE_ROWS = 160;
constexpr double EYE_RANGE = 2.0;            // the grid spans -2 .. +2

struct png_second {
    int peak;
    double power;   // AC energy, full scale x samples
    uint64_t samples;
    uint64_t verified, failed;
};

std::vector<png_second> seconds;
png_second current;
int blocksInSecond = 0;
double hann[FFT];  // the spectra's window, filled by probe_png_start
double spectrum[FFT / 2 + 1];
uint64_t spectra = 0;
uint32_t eye[EYE_ROWS][EYE_COLS];

void png_fft(std::complex<double> *a)
{
    for (int i = 1, j = 0; i < FFT; i++) {
        int bit = FFT >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (int len = 2; len <= FFT; len <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2 * PI / len);
        for (int i = 0; i < FFT; i += len) {
            std::complex<double> w = 1;
            for (int k = 0; k < len / 2; k++, w *= step) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// Adds the Hann-windowed power spectrum of the FFT samples x, less their
// mean, to the sum of spectra.
void png_spectrum(const uint8_t *x, double mean)
{
    std::complex<double> a[FFT];
    for (int i = 0; i < FFT; i++)
        a[i] = (x[i] - 128 - mean) / 128.0 * hann[i];
    png_fft(a);
    for (int k = 0; k <= FFT / 2; k++)
        spectrum[k] += std::norm(a[k]);
    spectra++;
}

void png_eye(int n)
{
    const float *d = probe_measure_detector();
    for (int i0 = probe_measure_phase(); i0 + EYE_POINTS <= n; i0 += PROBE_N) {
        for (int j = 0; j + 1 < EYE_POINTS; j++)
            for (int s = 0; s < EYE_SUB; s++) {
                const double y = d[i0 + j] + (d[i0 + j + 1] - d[i0 + j]) * s / EYE_SUB;
                const int row = int((EYE_RANGE - y) / (2 * EYE_RANGE) * EYE_ROWS);
                if (row >= 0 && row < EYE_ROWS)
                    eye[row][j * EYE_SUB + s]++;
            }
    }
}

// A plot frame with its title, axis names and tick labels.
void png_frame(cairo_t *cr, const probe_png_area &a, const char *title, const char *xname,
               const char *yname, double x0, double x1, double xstep, double y0, double y1,
               double ystep)
{
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, a.x + 0.5, a.y + 0.5, a.w, a.h);
    cairo_stroke(cr);
    cairo_set_font_size(cr, 15);
    cairo_move_to(cr, a.x, a.y - 12);
    cairo_show_text(cr, title);
    cairo_set_font_size(cr, 12);
    cairo_text_extents_t e;
    cairo_text_extents(cr, xname, &e);
    cairo_move_to(cr, a.x + a.w / 2.0 - e.width / 2, a.y + a.h + 34);
    cairo_show_text(cr, xname);
    cairo_save(cr);
    cairo_move_to(cr, a.x - 48, a.y + a.h / 2.0 + 60);
    cairo_rotate(cr, -PI / 2);
    cairo_show_text(cr, yname);
    cairo_restore(cr);
    char t[32];
    for (double v = x0; v <= x1 + 1e-9; v += xstep) {
        const double px = a.x + (v - x0) / (x1 - x0) * a.w;
        std::snprintf(t, sizeof t, "%g", v);
        cairo_text_extents(cr, t, &e);
        cairo_move_to(cr, px - e.width / 2, a.y + a.h + 16);
        cairo_show_text(cr, t);
    }
    for (double v = y0; v <= y1 + 1e-9; v += ystep) {
        const double py = a.y + a.h - (v - y0) / (y1 - y0) * a.h;
        std::snprintf(t, sizeof t, "%g", v);
        cairo_text_extents(cr, t, &e);
        cairo_move_to(cr, a.x - e.width - 6, py + 4);
        cairo_show_text(cr, t);
    }
}

// A step for about five ticks over span.
double png_step(double span)
{
    const double raw = span / 5, p = std::pow(10, std::floor(std::log10(raw)));
    return raw / p < 2 ? p : raw / p < 5 ? 2 * p : 5 * p;
}

// Lines through (x[i], y[i]) in the area's value ranges, clipped to it.
void png_line(cairo_t *cr, const probe_png_area &a, const std::vector<double> &x,
              const std::vector<double> &y, double x0, double x1, double y0, double y1)
{
    cairo_save(cr);
    cairo_rectangle(cr, a.x, a.y, a.w, a.h);
    cairo_clip(cr);
    for (size_t i = 0; i < x.size(); i++) {
        const double py = std::isfinite(y[i]) ? std::clamp(y[i], y0 - 1, y1 + 1) : y0 - 1;
        const double px = a.x + (x[i] - x0) / (x1 - x0) * a.w, qy = a.y + a.h - (py - y0) / (y1 - y0) * a.h;
        if (i == 0)
            cairo_move_to(cr, px, qy);
        else
            cairo_line_to(cr, px, qy);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

void png_level(cairo_t *cr, double span)
{
    const probe_png_area &a = PROBE_PNG_PANELS[0];
    png_frame(cr, a, "Level", "time (s)", "dBFS", 0, span, png_step(span), -60, 0, 10);
    std::vector<double> t, peak, rms;
    for (size_t i = 0; i < seconds.size(); i++) {
        const png_second &s = seconds[i];
        t.push_back(double(i) + double(s.samples) / PROBE_RATE / 2);
        peak.push_back(20 * std::log10(s.peak / 128.0));
        rms.push_back(10 * std::log10(2 * s.power / double(s.samples)));
    }
    cairo_set_line_width(cr, 1.5);
    cairo_set_source_rgb(cr, 0.85, 0.3, 0.1);
    png_line(cr, a, t, peak, 0, span, -60, 0);
    cairo_set_source_rgb(cr, 0.1, 0.3, 0.8);
    png_line(cr, a, t, rms, 0, span, -60, 0);
    cairo_set_font_size(cr, 12);
    cairo_move_to(cr, a.x + a.w - 120, a.y - 12);
    cairo_show_text(cr, "peak");
    cairo_set_source_rgb(cr, 0.85, 0.3, 0.1);
    cairo_rectangle(cr, a.x + a.w - 135, a.y - 20, 10, 10);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, a.x + a.w - 50, a.y - 12);
    cairo_show_text(cr, "RMS");
    cairo_set_source_rgb(cr, 0.1, 0.3, 0.8);
    cairo_rectangle(cr, a.x + a.w - 65, a.y - 20, 10, 10);
    cairo_fill(cr);
}

void png_spectrum_panel(cairo_t *cr)
{
    const probe_png_area &a = PROBE_PNG_PANELS[1];
    png_frame(cr, a, "Spectrum (dB below its highest bin)", "frequency (Hz)", "dB", 0, 5400, 900, -80,
              0, 10);
    cairo_set_source_rgb(cr, 0.2, 0.65, 0.2);
    cairo_set_line_width(cr, 1);
    for (int f : {1200, 1800}) {
        const double px = a.x + f / 5400.0 * a.w + 0.5;
        cairo_move_to(cr, px, a.y);
        cairo_line_to(cr, px, a.y + a.h);
        cairo_stroke(cr);
        const char *name = f == 1200 ? "1200 Hz (1)" : "1800 Hz (0)";
        cairo_text_extents_t e;
        cairo_text_extents(cr, name, &e);
        cairo_move_to(cr, f == 1200 ? px - e.width - 4 : px + 4, a.y + 16);
        cairo_show_text(cr, name);
    }
    const double top = *std::max_element(spectrum, spectrum + FFT / 2 + 1);
    std::vector<double> f, db;
    for (int k = 0; k <= FFT / 2; k++) {
        f.push_back(k * double(PROBE_RATE) / FFT);
        db.push_back(top > 0 ? 10 * std::log10(spectrum[k] / top) : -INFINITY);
    }
    cairo_set_source_rgb(cr, 0.1, 0.3, 0.8);
    cairo_set_line_width(cr, 1.5);
    png_line(cr, a, f, db, 0, 5400, -80, 0);
}

void png_eye_panel(cairo_t *cr)
{
    const probe_png_area &a = PROBE_PNG_PANELS[2];
    png_frame(cr, a, "Eye: tone detector output, 1 = the signal's magnitude",
              "samples from the decision instant", "one tone less zero tone", -9, 9, 3, -2, 2, 1);
    uint32_t top = 0;
    for (const auto &row : eye)
        top = std::max(top, *std::max_element(row, row + EYE_COLS));
    if (top == 0)
        return;
    cairo_surface_t *img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, EYE_COLS, EYE_ROWS);
    unsigned char *px = cairo_image_surface_get_data(img);
    const int stride = cairo_image_surface_get_stride(img);
    for (int r = 0; r < EYE_ROWS; r++)
        for (int c = 0; c < EYE_COLS; c++) {
            const double v = std::log1p(eye[r][c]) / std::log1p(top);
            uint32_t *p = reinterpret_cast<uint32_t *>(px + r * stride) + c;
            const auto ch = [v](double lo, double hi) { return uint32_t(255 * (lo + (hi - lo) * v)); };
            *p = eye[r][c] ? (ch(0.9, 0.05) << 16 | ch(0.95, 0.1) << 8 | ch(1.0, 0.5)) : 0xFFFFFF;
        }
    cairo_surface_mark_dirty(img);
    cairo_save(cr);
    cairo_rectangle(cr, a.x + 1, a.y + 1, a.w - 1, a.h - 1);
    cairo_clip(cr);
    cairo_translate(cr, a.x + 1, a.y + 1);
    cairo_scale(cr, (a.w - 1.0) / EYE_COLS, (a.h - 1.0) / EYE_ROWS);
    cairo_set_source_surface(cr, img, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(img);
}

void png_codewords(cairo_t *cr, double span)
{
    const probe_png_area &a = PROBE_PNG_PANELS[3];
    double top = 1;
    for (const png_second &s : seconds)
        top = std::max(top, double(s.verified + s.failed));
    const double step = png_step(top * 1.1);
    top = std::ceil(top * 1.1 / step) * step;
    png_frame(cr, a, "Codewords a second: verified (green), failed (red)", "time (s)", "codewords", 0,
              span, png_step(span), 0, top, step);
    cairo_save(cr);
    cairo_rectangle(cr, a.x, a.y, a.w, a.h);
    cairo_clip(cr);
    const double bw = std::max(1.0, a.w / span);
    for (size_t i = 0; i < seconds.size(); i++) {
        const double px = a.x + i / span * a.w;
        const double hv = seconds[i].verified / top * a.h, hf = seconds[i].failed / top * a.h;
        cairo_set_source_rgb(cr, 0.2, 0.65, 0.2);
        cairo_rectangle(cr, px, a.y + a.h - hv, bw, hv);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.85, 0.15, 0.1);
        cairo_rectangle(cr, px, a.y + a.h - hv - hf, bw, hf);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

// Ends the second being collected: its figures join the seconds.
void png_close_second()
{
    seconds.push_back(current);
    current = {};
    blocksInSecond = 0;
}

}  // namespace

void probe_png_start()
{
    for (int i = 0; i < FFT; i++)
        hann[i] = 0.5 - 0.5 * std::cos(2 * PI * i / FFT);
    current = {};
}

void probe_png_block(const uint8_t *x, int n, const probe_sums *b)
{
    const double mean = double(b->sum) / double(b->samples);
    current.peak = std::max(current.peak, b->peak);
    current.power += (double(b->sumSq) - mean * double(b->sum)) / (128.0 * 128.0);
    current.samples += b->samples;
    current.verified += b->verified;
    current.failed += b->framed - b->verified;
    if (++blocksInSecond == BLOCKS_A_SECOND)
        png_close_second();
    if (n == PROBE_BLOCK) {
        png_spectrum(x, mean);
        png_spectrum(x + PROBE_BLOCK / 2, mean);
    }
    if (b->toneBlocks)
        png_eye(n);
}

int probe_png_write(const char *path, const probe_sums *total)
{
    if (blocksInSecond)
        png_close_second();
    const double span = std::max(1.0, double(total->samples) / PROBE_RATE);
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, PROBE_PNG_WIDTH, PROBE_PNG_HEIGHT);
    cairo_t *cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    png_level(cr, span);
    png_spectrum_panel(cr);
    png_eye_panel(cr);
    png_codewords(cr, span);
    cairo_destroy(cr);
    const cairo_status_t st = cairo_surface_write_to_png(s, path);
    cairo_surface_destroy(s);
    // The font caches of cairo and fontconfig, freed: the picture is drawn once.
    cairo_debug_reset_static_data();
    FcFini();
    return st == CAIRO_STATUS_SUCCESS ? 0 : -1;
}
