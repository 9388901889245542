// SPDX-License-Identifier: GPL-2.0-or-later
// false_report_sweep: what the decoder reports on input that carries no
// signal at all. Hours of samples (Gaussian noise, a faint hiss of about
// half a step, or exact silence) go through the demodulator's per-sample
// step in process, split over child processes; the framing machine's own
// counts (mpt1327_seen) give the bits decided, the sync matches and the
// codewords reported (its handlers are the benchmarks' that do nothing).
// Prints them, per hour, beside the rate expected on random bits.
//
//   false_report_sweep noise|hiss|silence HOURS [JOBS]
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_fork.h"
#include "signal_gen.h"
#include "corr.h"
#include "modulator.h"
#include "mpt1327.h"

namespace {

const fsk_params LINK = CORR_MPT1327_LINK;
constexpr int RATE = 10800;

struct counts {
    double seconds;
    uint64_t bits;
    uint64_t syncs;
    uint64_t systems;
    uint64_t addresses;
};

counts seen = {};  // this process's share

// Standard deviation (full scale 1) of the noise of each kind.
double kind_sigma(const char *kind)
{
    if (std::strcmp(kind, "noise") == 0)
        return 0.25;
    if (std::strcmp(kind, "hiss") == 0)
        return 0.5 / 128.0;
    return 0.0;
}

// The noise of modulator_silence has sigma^2 = L^2 R / (4 1200 Eb/N0).
double ebn0_for(double sigma, double level)
{
    return 10.0 * std::log10(level * level * RATE / (4.0 * 1200.0 * sigma * sigma));
}

void run(double sigma, double seconds, uint64_t seed)
{
    modulator_params p = modulator_defaults();
    p.noise = sigma > 0;
    p.ebn0Db = sigma > 0 ? ebn0_for(sigma, p.level) : 0;
    p.seed = seed;
    modulator_state st;
    modulator_init(&st, &p);
    corr_setup(&LINK, RATE);
    mpt1327_state = {};
    std::vector<double> x;
    for (double done = 0; done < seconds; done += 10) {
        x.clear();
        modulator_silence(&st, 10, &x);
        const std::vector<uint8_t> u = signal_u8(x);
        corr_block(u.data(), static_cast<int>(u.size()));
    }
    seen = {seconds, mpt1327_seen.bits, mpt1327_seen.syncs, mpt1327_seen.systemVerified,
            mpt1327_seen.addressVerified};
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fputs("usage: false_report_sweep noise|hiss|silence HOURS [JOBS]\n", stderr);
        return 2;
    }
    const double sigma = kind_sigma(argv[1]);
    const double hours = std::atof(argv[2]);
    const int jobs = argc > 3 ? std::atoi(argv[3]) : static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    std::vector<bench_child> children;
    for (int j = 0; j < jobs; j++) {
        const auto share = [&](int fd) {
            run(sigma, hours * 3600.0 / jobs, 7000u + static_cast<uint64_t>(j));
            return write(fd, &seen, sizeof seen) == sizeof seen ? 0 : 1;
        };
        bench_child child;
        if (!bench_fork(share, &child))
            return 1;
        children.push_back(child);
    }
    counts total = {};
    for (const bench_child &child : children) {
        counts c = {};
        if (read(child.out, &c, sizeof c) != sizeof c)
            return 1;
        bench_wait(&child);
        total.seconds += c.seconds;
        total.bits += c.bits;
        total.syncs += c.syncs;
        total.systems += c.systems;
        total.addresses += c.addresses;
    }
    const double h = total.seconds / 3600.0;
    const double syncRate = total.bits / 32768.0 / h;
    std::printf("input %s (sigma %.5f full scale), %.1f hours in %d processes\n", argv[1], sigma,
                h, jobs);
    std::printf("bits decided: %llu (%.1f per second)\n",
                static_cast<unsigned long long>(total.bits), total.bits / total.seconds);
    std::printf("sync matches: %llu (%.2f per hour; random bits: %.2f)\n",
                static_cast<unsigned long long>(total.syncs), total.syncs / h, syncRate);
    std::printf("system codewords reported: %llu (%.5f per hour; random bits: %.5f)\n",
                static_cast<unsigned long long>(total.systems), total.systems / h,
                syncRate / 65536.0);
    std::printf("address codewords reported: %llu (%.5f per hour; random bits: %.5f)\n",
                static_cast<unsigned long long>(total.addresses), total.addresses / h,
                syncRate / 65536.0);
    return 0;
}
