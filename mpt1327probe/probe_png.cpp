// SPDX-License-Identifier: GPL-2.0-or-later
// The signal probe's picture, drawn with cairo from a run's record
// (probe_trace): the figures it holds mapped to the panels' pixels.
#include "probe_png.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "probe_verdict.h"

const probe_png_area PROBE_PNG_PANELS[4] = {
    {80, 160, 480, 280}, {680, 160, 480, 280}, {80, 560, 480, 280}, {680, 560, 480, 280}};

namespace {

constexpr double PI = 3.141592653589793;
constexpr double LEVEL_LOW = -70, LEVEL_HIGH = 10;  // the level panel's range, dBFS
constexpr double SPEC_LOW = 20, SPEC_HIGH = 5400;   // the spectrum's frequency range, Hz
constexpr double HUM_SHOWN = PROBE_HUM_SHARE / 2;   // hum marked from this share of the power on
constexpr double DC_SHOWN = 0.01;                   // the DC offset drawn from this on (-40 dBFS)
const unsigned char PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// The output file and its state for cairo's stream writer: the
// signature, written by probe_png_begin, is left out.
struct png_stream {
    FILE *out;
    size_t skip;
    int err;
};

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
    for (double v = x0; xstep > 0 && v <= x1 + 1e-9; v += xstep) {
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

// A shaded band of the area between the values y0 .. y1 of its range
// lo .. hi, with its name at the left.
void png_band(cairo_t *cr, const probe_png_area &a, double y0, double y1, double lo, double hi,
              double r, double g, double b, const char *name)
{
    const double p0 = a.y + a.h - (std::max(y0, lo) - lo) / (hi - lo) * a.h;
    const double p1 = a.y + a.h - (std::min(y1, hi) - lo) / (hi - lo) * a.h;
    cairo_set_source_rgb(cr, r, g, b);
    cairo_rectangle(cr, a.x + 1, p1, a.w - 1, p0 - p1);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
    cairo_set_font_size(cr, 11);
    cairo_move_to(cr, a.x + 6, p1 + 13);
    cairo_show_text(cr, name);
}

// A legend entry: a square of the colour and the name, at x, y.
void png_key(cairo_t *cr, double x, double y, double r, double g, double b, const char *name)
{
    cairo_set_source_rgb(cr, r, g, b);
    cairo_rectangle(cr, x, y - 9, 10, 10);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_font_size(cr, 12);
    cairo_move_to(cr, x + 14, y);
    cairo_show_text(cr, name);
}

// A text in the middle of the area, for a panel with nothing to draw.
void png_empty(cairo_t *cr, const probe_png_area &a, const char *line1, const char *line2)
{
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    cairo_set_font_size(cr, 13);
    cairo_text_extents_t e;
    cairo_text_extents(cr, line1, &e);
    cairo_move_to(cr, a.x + (a.w - e.width) / 2, a.y + a.h / 2.0 - 6);
    cairo_show_text(cr, line1);
    cairo_text_extents(cr, line2, &e);
    cairo_move_to(cr, a.x + (a.w - e.width) / 2, a.y + a.h / 2.0 + 14);
    cairo_show_text(cr, line2);
}

void png_level(cairo_t *cr, const probe_trace *tr, double span)
{
    const probe_png_area &a = PROBE_PNG_PANELS[0];
    // The bands: RMS too low for 8 bits, the target about PROBE_TARGET_DB,
    // and clipping, where the peak reaches full scale.
    png_band(cr, a, LEVEL_LOW, PROBE_LOW_DB, LEVEL_LOW, LEVEL_HIGH, 1.0, 0.93, 0.85,
             "RMS too low for 8 bits");
    png_band(cr, a, PROBE_TARGET_DB - 10, PROBE_TARGET_DB + 4, LEVEL_LOW, LEVEL_HIGH, 0.88, 0.97, 0.88,
             "target RMS");
    png_band(cr, a, -0.5, LEVEL_HIGH, LEVEL_LOW, LEVEL_HIGH, 1.0, 0.85, 0.85,
             "clipping: peak at full scale");
    png_frame(cr, a, "Level a second", "time (s)", "dBFS", 0, span, png_step(span), LEVEL_LOW, LEVEL_HIGH,
              10);
    std::vector<double> t, peak, rms, dc;
    for (int i = 0; i < tr->steps; i++) {
        probe_trace_point p;
        probe_trace_point_of(tr, i, &p);
        t.push_back(p.t);
        peak.push_back(p.peakDb);
        rms.push_back(p.rmsDb);
        dc.push_back(p.dc);
    }
    cairo_set_line_width(cr, 1.5);
    cairo_set_source_rgb(cr, 0.85, 0.3, 0.1);
    png_line(cr, a, t, peak, 0, span, LEVEL_LOW, LEVEL_HIGH);
    cairo_set_source_rgb(cr, 0.1, 0.3, 0.8);
    png_line(cr, a, t, rms, 0, span, LEVEL_LOW, LEVEL_HIGH);
    // The DC offset (its size, the mean's distance from 128) as a dot a
    // second where it is 1% of full scale or more.
    cairo_set_source_rgb(cr, 0.55, 0.2, 0.65);
    for (size_t i = 0; i < t.size(); i++) {
        if (dc[i] < DC_SHOWN)
            continue;
        const double db = std::min(20 * std::log10(dc[i]), LEVEL_HIGH);
        cairo_arc(cr, a.x + t[i] / span * a.w, a.y + a.h - (db - LEVEL_LOW) / (LEVEL_HIGH - LEVEL_LOW) * a.h,
                  3, 0, 2 * PI);
        cairo_fill(cr);
    }
    if (tr->steps == 0)
        png_empty(cr, a, "No sound came in", "");
    png_key(cr, a.x + a.w - 290, a.y - 12, 0.85, 0.3, 0.1, "peak");
    png_key(cr, a.x + a.w - 230, a.y - 12, 0.1, 0.3, 0.8, "RMS");
    png_key(cr, a.x + a.w - 170, a.y - 12, 0.55, 0.2, 0.65, "DC offset (from 1%)");
}

// x of frequency hz on the spectrum's logarithmic axis.
double png_freq_x(const probe_png_area &a, double hz)
{
    return a.x + std::log10(hz / SPEC_LOW) / std::log10(SPEC_HIGH / SPEC_LOW) * a.w;
}

void png_spectrum_panel(cairo_t *cr, const probe_trace *tr, const probe_figures *f)
{
    const probe_png_area &a = PROBE_PNG_PANELS[1];
    png_frame(cr, a, "Spectrum (a full-scale sine reads 0 dBFS)", "frequency (Hz)", "dBFS", 0, 1, 0, -100,
              0, 20);
    cairo_set_font_size(cr, 12);
    for (double hz : {20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0}) {
        char t[16];
        std::snprintf(t, sizeof t, "%g", hz);
        cairo_text_extents_t e;
        cairo_text_extents(cr, t, &e);
        const double px = png_freq_x(a, hz);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_move_to(cr, px - e.width / 2, a.y + a.h + 16);
        cairo_show_text(cr, t);
        cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
        cairo_move_to(cr, px + 0.5, a.y + 1);
        cairo_line_to(cr, px + 0.5, a.y + a.h);
        cairo_stroke(cr);
    }
    // The tones, and hum where it was found: half the share the verdict
    // names, or more (noise alone puts about 1% in the hum's bins).
    struct mark {
        double hz;
        const char *name;
        bool shown;
    };
    char hum[2][48];
    for (int k = 0; k < 2; k++)
        std::snprintf(hum[k], sizeof hum[k], "%d Hz hum: %.0f%% of the power", k ? 60 : 50,
                      100 * f->humShare[k]);
    const mark marks[] = {{1200, "1200 Hz (1)", true},
                          {1800, "1800 Hz (0)", true},
                          {50, hum[0], f->humShare[0] >= HUM_SHOWN && f->humShare[0] >= f->humShare[1]},
                          {60, hum[1], f->humShare[1] >= HUM_SHOWN && f->humShare[1] > f->humShare[0]}};
    for (const mark &m : marks) {
        if (!m.shown)
            continue;
        const double px = png_freq_x(a, m.hz) + 0.5;
        const bool isHum = m.hz < 100;
        cairo_set_source_rgb(cr, isHum ? 0.85 : 0.2, isHum ? 0.15 : 0.65, isHum ? 0.1 : 0.2);
        cairo_set_line_width(cr, 1);
        cairo_move_to(cr, px, a.y);
        cairo_line_to(cr, px, a.y + a.h);
        cairo_stroke(cr);
        cairo_text_extents_t e;
        cairo_text_extents(cr, m.name, &e);
        cairo_move_to(cr, m.hz == 1200 ? px - e.width - 4 : px + 4, a.y + (isHum ? 34 : 16));
        cairo_show_text(cr, m.name);
    }
    std::vector<double> fx, db;
    for (int k = 1; k < PROBE_TRACE_BINS; k++) {
        const double hz = k * double(PROBE_RATE) / PROBE_TRACE_FFT;
        fx.push_back(std::log10(hz / SPEC_LOW));
        db.push_back(probe_trace_spectrum_db(tr, k));
    }
    cairo_set_source_rgb(cr, 0.1, 0.3, 0.8);
    cairo_set_line_width(cr, 1.5);
    png_line(cr, a, fx, db, 0, std::log10(SPEC_HIGH / SPEC_LOW), -100, 0);
    if (!tr->spectra)
        png_empty(cr, a, "No spectrum: no whole block of sound", "(a tenth of a second) came in");
}

void png_eye_panel(cairo_t *cr, const probe_trace *tr)
{
    const probe_png_area &a = PROBE_PNG_PANELS[2];
    const auto &eye = tr->eye;
    uint32_t top = 0;
    for (const auto &row : eye)
        top = std::max(top, *std::max_element(row, row + PROBE_EYE_COLS));
    // The range fitted to the traces: the rows that hold a thousandth of
    // the ink or more, rounded out to a quarter.
    uint64_t ink = 0;
    for (const auto &row : eye)
        for (uint32_t v : row)
            ink += v;
    int first = PROBE_EYE_ROWS / 2, last = PROBE_EYE_ROWS / 2 - 1;
    for (int r = 0; r < PROBE_EYE_ROWS; r++) {
        uint64_t inRow = 0;
        for (uint32_t v : eye[r])
            inRow += v;
        if (ink && inRow * 1000 >= ink) {
            first = std::min(first, r);
            last = std::max(last, r);
        }
    }
    const double rowSize = 2 * PROBE_EYE_RANGE / PROBE_EYE_ROWS;
    const double reach = std::max(PROBE_EYE_RANGE - first * rowSize, (last + 1) * rowSize - PROBE_EYE_RANGE);
    const double range = std::clamp(std::ceil(reach * 4) / 4, 0.5, PROBE_EYE_RANGE);
    const int r0 = int(std::lround((PROBE_EYE_RANGE - range) / rowSize)), rows = PROBE_EYE_ROWS - 2 * r0;
    png_frame(cr, a, "", "symbols from the decision instant", "1200 Hz less 1800 Hz", -1, 1, 0.5, -range,
              range, range / 2);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_font_size(cr, 15);
    cairo_move_to(cr, a.x, a.y - 44);
    cairo_show_text(cr, "Eye diagram: the tone detector where the tones are");
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    cairo_set_font_size(cr, 11);
    cairo_move_to(cr, a.x, a.y - 26);
    cairo_show_text(cr, "An open eye, a clear gap between the upper and lower traces at the decision");
    cairo_move_to(cr, a.x, a.y - 12);
    cairo_show_text(cr, "instant, means the bits are told apart cleanly; noise and interference close it.");
    if (!probe_trace_eye_shown(tr)) {
        png_empty(cr, a, "Nothing to draw: no FFSK tones above the noise", "(see the verdict above)");
        return;
    }
    cairo_surface_t *img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, PROBE_EYE_COLS, rows);
    unsigned char *px = cairo_image_surface_get_data(img);
    const int stride = cairo_image_surface_get_stride(img);
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < PROBE_EYE_COLS; c++) {
            const uint32_t n = eye[r0 + r][c];
            const double v = std::log1p(n) / std::log1p(top);
            uint32_t *p = reinterpret_cast<uint32_t *>(px + r * stride) + c;
            const auto ch = [v](double lo, double hi) { return uint32_t(255 * (lo + (hi - lo) * v)); };
            *p = n ? (ch(0.9, 0.05) << 16 | ch(0.95, 0.1) << 8 | ch(1.0, 0.5)) : 0xFFFFFF;
        }
    cairo_surface_mark_dirty(img);
    cairo_save(cr);
    cairo_rectangle(cr, a.x + 1, a.y + 1, a.w - 1, a.h - 1);
    cairo_clip(cr);
    cairo_translate(cr, a.x + 1, a.y + 1);
    cairo_scale(cr, (a.w - 1.0) / PROBE_EYE_COLS, (a.h - 1.0) / rows);
    cairo_set_source_surface(cr, img, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(img);
    // The decision instant and the zero line.
    const double dash[] = {5, 4};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_set_source_rgb(cr, 0.85, 0.15, 0.1);
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, a.x + a.w / 2.0 + 0.5, a.y + 1);
    cairo_line_to(cr, a.x + a.w / 2.0 + 0.5, a.y + a.h);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    cairo_move_to(cr, a.x + 1, a.y + a.h / 2.0 + 0.5);
    cairo_line_to(cr, a.x + a.w, a.y + a.h / 2.0 + 0.5);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_set_source_rgb(cr, 0.85, 0.15, 0.1);
    cairo_set_font_size(cr, 11);
    cairo_move_to(cr, a.x + a.w / 2.0 + 4, a.y + a.h - 6);
    cairo_show_text(cr, "decision instant");
}

void png_codewords(cairo_t *cr, const probe_trace *tr, double span)
{
    const probe_png_area &a = PROBE_PNG_PANELS[3];
    std::vector<probe_trace_point> p(size_t(tr->steps));
    double top = 1;
    for (int i = 0; i < tr->steps; i++) {
        probe_trace_point_of(tr, i, &p[size_t(i)]);
        top = std::max(top, p[size_t(i)].verified + p[size_t(i)].failed);
    }
    const double step = png_step(top * 1.1);
    top = std::ceil(top * 1.1 / step) * step;
    png_frame(cr, a, "Codewords a second", "time (s)", "codewords per second", 0, span, png_step(span), 0,
              top, step);
    png_key(cr, a.x + a.w - 150, a.y - 12, 0.2, 0.65, 0.2, "verified");
    png_key(cr, a.x + a.w - 75, a.y - 12, 0.85, 0.15, 0.1, "failed");
    cairo_save(cr);
    cairo_rectangle(cr, a.x, a.y, a.w, a.h);
    cairo_clip(cr);
    const double bw = std::max(1.0, a.w * tr->stepSeconds / span);
    for (size_t i = 0; i < p.size(); i++) {
        const double px = a.x + double(i * size_t(tr->stepSeconds)) / span * a.w;
        const double hv = p[i].verified / top * a.h, hf = p[i].failed / top * a.h;
        cairo_set_source_rgb(cr, 0.2, 0.65, 0.2);
        cairo_rectangle(cr, px, a.y + a.h - hv, bw, hv);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.85, 0.15, 0.1);
        cairo_rectangle(cr, px, a.y + a.h - hv - hf, bw, hf);
        cairo_fill(cr);
    }
    cairo_restore(cr);
    if (tr->total.framed == 0)
        png_empty(cr, a, "No codeword framed: no sync word was found,",
                  tr->total.syncs ? "or only by chance in noise" : "so no codeword could be checked");
}

// Lines of text at x, y (baseline) of the given size, the text broken
// at blanks to fit width pixels; the y below the last line.
double png_wrapped(cairo_t *cr, const char *text, double x, double y, double width, double size)
{
    cairo_set_font_size(cr, size);
    std::string rest = text, line;
    while (!rest.empty()) {
        size_t cut = rest.size();
        for (;;) {
            cairo_text_extents_t e;
            cairo_text_extents(cr, rest.substr(0, cut).c_str(), &e);
            if (e.x_advance <= width)
                break;
            const size_t blank = rest.rfind(' ', cut - 1);
            if (blank == std::string::npos || blank == 0)
                break;
            cut = blank;
        }
        cairo_move_to(cr, x, y);
        cairo_show_text(cr, rest.substr(0, cut).c_str());
        y += size * 1.3;
        rest = rest.substr(std::min(rest.size(), cut + 1));
    }
    return y;
}

// The heading: the program, the input and the date; the verdict; the
// key figures.
void png_heading(cairo_t *cr, const probe_trace *tr, const probe_figures *f)
{
    char when[64];
    std::tm utc;
    gmtime_r(&tr->ended, &utc);
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M UTC", &utc);
    char title[700];
    std::snprintf(title, sizeof title, "mpt1327probe %s: %s, %s", PELMORA_VERSION, tr->input, when);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    double y = png_wrapped(cr, title, 20, 26, PROBE_PNG_WIDTH - 40, 16);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    char line[1000];
    std::snprintf(line, sizeof line, "Verdict: %s", tr->verdict);
    // Green for decoding with nothing wrong, brown for decoding with a
    // problem, red for the rest.
    const probe_trace_mood mood = probe_trace_mood_of(tr);
    const bool good = mood == PROBE_MOOD_GOOD, decoding = mood != PROBE_MOOD_BAD;
    cairo_set_source_rgb(cr, good ? 0.05 : decoding ? 0.6 : 0.75, good ? 0.45 : decoding ? 0.35 : 0.1, 0.05);
    y = png_wrapped(cr, line, 20, y + 2, PROBE_PNG_WIDTH - 40, 13);
    char eb[32] = "--";
    if (!std::isnan(f->ebn0Db))
        std::snprintf(eb, sizeof eb, "%.1f dB", f->ebn0Db);
    std::snprintf(line, sizeof line,
                  "%.1f s of sound   peak %.1f dBFS   RMS %.1f dBFS   clipped %.2f%%   DC %+.1f%%   "
                  "tones %.0f%%   Eb/N0 %s   sync words %llu   codewords %llu verified, %.1f%% failed",
                  f->seconds, f->peakDb, f->rmsDb, 100 * f->clipShare, probe_shown(100 * f->dc, 0.1),
                  100 * f->toneShare, eb, (unsigned long long)tr->total.syncs,
                  (unsigned long long)tr->total.verified, 100 * f->failShare);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    png_wrapped(cr, line, 20, y + 2, PROBE_PNG_WIDTH - 40, 12);
}

cairo_status_t png_write_stream(void *closure, const unsigned char *data, unsigned int length)
{
    png_stream *st = static_cast<png_stream *>(closure);
    const size_t skip = std::min<size_t>(st->skip, length);
    st->skip -= skip;
    if (length > skip && std::fwrite(data + skip, 1, length - skip, st->out) != length - skip) {
        st->err = errno;
        return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

int probe_png_begin(FILE *out)
{
    if (std::fwrite(PNG_SIGNATURE, 1, sizeof PNG_SIGNATURE, out) != sizeof PNG_SIGNATURE)
        return -1;
    return std::fflush(out) == 0 ? 0 : -1;
}

int probe_png_write(FILE *out, const probe_trace *tr)
{
    probe_figures f;
    probe_figures_of(&tr->total, &f);
    const double span = std::max(1.0, double(tr->total.samples) / PROBE_RATE);
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, PROBE_PNG_WIDTH, PROBE_PNG_HEIGHT);
    cairo_t *cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    png_heading(cr, tr, &f);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    png_level(cr, tr, span);
    png_spectrum_panel(cr, tr, &f);
    png_eye_panel(cr, tr);
    png_codewords(cr, tr, span);
    cairo_destroy(cr);
    png_stream st = {out, sizeof PNG_SIGNATURE, 0};
    const cairo_status_t written = cairo_surface_write_to_png_stream(s, png_write_stream, &st);
    cairo_surface_destroy(s);
    // The font caches of cairo and fontconfig, freed: the picture is drawn once.
    cairo_debug_reset_static_data();
    FcFini();
    if (written == CAIRO_STATUS_SUCCESS && std::fflush(out) == 0)
        return 0;
    if (st.err)
        errno = st.err;
    return -1;
}
