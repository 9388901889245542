#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Plots the CSV of sensitivity_sweep (argument 1) to a PNG (argument 2)
# beside two theoretical receivers, and prints a Markdown table of the
# Eb/N0 (for the fm curves: the carrier-to-noise ratio) at which 90% and
# 99% of the address codewords are reported, to two decimals.
#
# Model of the theoretical curves: an address codeword is reported when
# the 16 sync bits that end the slot's system codeword and its own 64 bits
# are all right, so P = (1 - p)^80 for independent bit errors of rate p;
# (1 - p)^128, the whole slot, is shown in the table too.
#   ideal noncoherent FSK: p = 0.5 exp(-Eb / (2 N0))
#   coherent MSK (as BPSK): p = Q(sqrt(2 Eb / N0))
import csv
import math
import sys
from collections import OrderedDict

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


def p_noncoherent(db):
    return 0.5 * math.exp(-(10 ** (db / 10)) / 2)


def p_coherent(db):
    return 0.5 * math.erfc(math.sqrt(10 ** (db / 10)))


def crossing(xs, ys, level):
    """Eb/N0 where the share first reaches level, by linear interpolation."""
    for i in range(1, len(xs)):
        if ys[i] >= level and ys[i - 1] < level:
            return xs[i - 1] + (level - ys[i - 1]) / (ys[i] - ys[i - 1]) * (xs[i] - xs[i - 1])
    return xs[0] if ys and ys[0] >= level else None


def theory_crossing(pfun, bits, level):
    lo, hi = 0.0, 30.0
    for _ in range(60):
        mid = (lo + hi) / 2
        if (1 - pfun(mid)) ** bits >= level:
            hi = mid
        else:
            lo = mid
    return hi


def fmt(v):
    return "not reached" if v is None else "%.2f" % v


curves = OrderedDict()
with open(sys.argv[1]) as f:
    for row in csv.DictReader(f):
        c = curves.setdefault(row["curve"], ([], []))
        c[0].append(float(row["ebn0_db"]))
        c[1].append(int(row["reported"]) / int(row["sent"]))

grid = [x / 10 for x in range(20, 241)]
theory = [
    ("ideal noncoherent FSK, (1-p)^80", p_noncoherent, "k:"),
    ("coherent MSK, (1-p)^80", p_coherent, "k--"),
]

fig, axes = plt.subplots(2, 2, figsize=(14, 11), sharey=True)
# Panels: title, x-axis label, whether the theoretical curves belong, curves.
panels = [
    ("The detector: mended, first designed, and theory", "Eb/N0 (dB)", True,
     ["mended", "first11025", "root11025", "abs10800", "abs10800_phase0",
      "abs10800_phase45", "abs10800_phase90"]),
    ("Mended detector (10800/s): carrier phase and impairments", "Eb/N0 (dB)", True,
     ["mended", "phase0", "phase22.5", "phase45", "phase67.5", "phase90", "offset+50",
      "offset-50", "clock+500", "clock-500", "deemph750", "wav48000"]),
    ("DC offset (tone at 0.2 of full scale): with the DC blocker, and before it",
     "Eb/N0 (dB)", False,
     ["mended", "mended_before", "dc0.25", "dc0.5", "dc1", "dc0.25_before", "dc0.5_before",
      "dc1_before"]),
    ("FM at RF, flat discriminator tuned 0 to 2000 Hz off (1500 Hz deviation)",
     "carrier-to-noise ratio in 12.5 kHz (dB)", False,
     ["fm0", "fm500", "fm1000", "fm2000", "fm0_before", "fm500_before", "fm1000_before",
      "fm2000_before"]),
]
for ax, (title, xlabel, with_theory, names) in zip(axes.flat, panels):
    if with_theory:
        for label, pfun, style in theory:
            ax.plot(grid, [100 * (1 - pfun(x)) ** 80 for x in grid], style, label=label)
    for i, n in enumerate(names):
        if n in curves:
            xs, ys = curves[n]
            ax.plot(xs, [100 * y for y in ys], marker=".", label=n,
                    color=plt.cm.tab20(i % 20), linewidth=2.5 if n == "mended" else 1.2,
                    linestyle="--" if n.endswith("_before") else "-")
    ax.set_title(title, fontsize=10)
    ax.set_xlabel(xlabel)
    ax.set_xlim(2, 24)
    ax.set_ylim(0, 101)
    ax.grid(True, alpha=0.3)
    ax.legend(fontsize=8, loc="lower right")
axes[0][0].set_ylabel("address codewords reported (%)")
axes[1][0].set_ylabel("address codewords reported (%)")
fig.tight_layout()
fig.savefig(sys.argv[2], dpi=100)

print("| curve | Eb/N0 at 90% (dB) | Eb/N0 at 99% (dB) | at 24 dB |")
print("|---|---|---|---|")
for label, pfun, _ in theory:
    print("| %s | %.1f | %.1f | 100%% |" % (label, theory_crossing(pfun, 80, 0.9),
                                            theory_crossing(pfun, 80, 0.99)))
    whole = label.replace("^80", "^128")
    print("| %s | %.1f | %.1f | 100%% |" % (whole, theory_crossing(pfun, 128, 0.9),
                                            theory_crossing(pfun, 128, 0.99)))
for n, (xs, ys) in curves.items():
    print("| %s | %s | %s | %.1f%% |" % (n, fmt(crossing(xs, ys, 0.9)),
                                         fmt(crossing(xs, ys, 0.99)), 100 * ys[-1]))
