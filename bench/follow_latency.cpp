// SPDX-License-Identifier: GPL-2.0-or-later
// The follower's delay: from the end of a go-to-channel codeword in the
// sound to its "F" command on the receiver's socket, over N calls, with
// the sound fed through a pipe at real-time pace in pieces of 5 ms; and
// the follower's processor time over the run.
//
// The sound: per call a burst of a preamble and three slots: [system,
// clear-down of the last call's channel] [system, go-to-channel] [system,
// aloha], then 32 bit periods and 0 to 106 samples without carrier (call
// i: 37 i mod 107), so that the go-to-channel ends at every place in the
// pieces and blocks; its end is (64 + 256) * 9 samples into the burst. The
// calls alternate between channels 17 and 18, so that each is followed and
// each asks for a new frequency. A piece is stamped when its write to the
// pipe returns; an "F" line when the server reads it (both on the
// monotonic clock). Prints the median, the 90th percentile, the worst and
// the best delay, and the CPU share of one core.
//
//   follow_latency FOLLOWER [N]     (default 100 calls)
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "codeword.h"
#include "mpt1327.h"
#include "rig_server.h"
#include "signal_gen.h"

namespace {

constexpr int RATE = 10800;
constexpr int PIECE = 54;  // 5 ms

int64_t now_us()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// utime + stime of process pid, in clock ticks.
long long cpu_ticks(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    FILE *f = std::fopen(path, "r");
    if (!f)
        return -1;
    char text[1024];
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = 0;
    const char *p = std::strrchr(text, ')');
    long long utime = 0, stime = 0;
    // Fields after the name: state (3) ... utime (14), stime (15).
    std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lld %lld", &utime, &stime);
    return utime + stime;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: follow_latency FOLLOWER [N]\n");
        return 2;
    }
    const int calls = argc > 2 ? std::atoi(argv[2]) : 100;
    std::vector<uint8_t> sound;
    std::vector<int64_t> gtcEnd;  // the sample after each go-to-channel's last
    const uint64_t sys = codeword_system(0x0509, MPT1327_SYNC);
    for (int i = 0; i < calls; i++) {
        const unsigned chan = 17 + unsigned(i % 2);
        const std::vector<uint64_t> cws = {sys, codeword_cleardown(35 - chan, 1),
                                           sys, codeword_gtc(32, 1000 + unsigned(i), 2000, chan, false),
                                           sys, codeword_message(32, 0, 0, 0, 0, 0)};
        gtcEnd.push_back(int64_t(sound.size()) + (64 + 256) * 9);
        const std::vector<uint8_t> burst = signal_samples(cws, 0, 40);
        sound.insert(sound.end(), burst.begin(), burst.end());
        sound.insert(sound.end(), size_t(37 * i % 107), uint8_t(128));
    }

    static rig_server server;
    server.kind = SERVER_RIGCTLD;
    rig_server_start(&server);
    if (server.listenFd < 0)
        return 1;

    std::string dirName = (std::filesystem::temp_directory_path() / "follow-latency-XXXXXX").string();
    char *dir = dirName.data();
    if (!mkdtemp(dir)) {
        std::perror("follow_latency: mkdtemp");
        return 1;
    }
    const std::string ini = std::string(dir) + "/pelmora.ini";
    FILE *f = std::fopen(ini.c_str(), "w");
    std::fputs("[0x0509]\nBASE=1698000\nOFFSET=2\nSTEP=125\nCC=1698125\n", f);
    std::fclose(f);
    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        return 1;
    const std::string rig = "127.0.0.1:" + std::to_string(server.port);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFd[0], 0);
        close(pipeFd[0]);
        close(pipeFd[1]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execl(argv[1], argv[1], "--rig", rig.c_str(), "--profile", ini.c_str(), (char *)nullptr);
        _exit(127);
    }
    close(pipeFd[0]);

    std::vector<int64_t> endWritten(gtcEnd.size(), 0);
    const int64_t start = now_us();
    size_t next = 0;
    const long long ticks0 = cpu_ticks(pid);
    for (size_t at = 0; at < sound.size(); at += PIECE) {
        const size_t n = std::min<size_t>(PIECE, sound.size() - at);
        // Pace: piece k goes at start + k * 5 ms.
        const int64_t due = start + int64_t(at) * 1000000 / RATE;
        timespec ts = {time_t(due / 1000000), long(due % 1000000) * 1000};
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
        if (write(pipeFd[1], sound.data() + at, n) != ssize_t(n)) {
            std::perror("follow_latency: write");
            return 1;
        }
        const int64_t t = now_us();
        while (next < gtcEnd.size() && int64_t(at + n) >= gtcEnd[next])
            endWritten[next++] = t;
    }
    const int64_t feedEnd = now_us();
    const long long ticks1 = cpu_ticks(pid);
    close(pipeFd[1]);
    int status;
    waitpid(pid, &status, 0);
    rig_server_stop(&server);
    const std::vector<std::string> lines = rig_server_lines(&server);
    const std::vector<int64_t> times = rig_server_times(&server);
    std::vector<int64_t> fTimes;  // when each "F" line was read
    for (size_t i = 0; i < lines.size(); i++) {
        if (lines[i].rfind("F ", 0) == 0)
            fTimes.push_back(times[i]);
    }
    unlink(ini.c_str());
    rmdir(dir);

    if (fTimes.size() != gtcEnd.size()) {
        std::fprintf(stderr, "follow_latency: %zu F commands for %zu calls\n", fTimes.size(), gtcEnd.size());
        return 1;
    }
    std::vector<double> ms;
    for (size_t i = 0; i < fTimes.size(); i++)
        ms.push_back(double(fTimes[i] - endWritten[i]) / 1000);
    std::sort(ms.begin(), ms.end());
    const double seconds = double(feedEnd - start) / 1e6;
    const double cpu = double(ticks1 - ticks0) / double(sysconf(_SC_CLK_TCK)) / seconds;
    std::printf("calls %zu  delay ms: median %.2f  p90 %.2f  worst %.2f  best %.2f\n", ms.size(),
                ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back(), ms.front());
    std::printf("follower CPU: %.2f%% of one core over %.1f s of sound\n", 100 * cpu, seconds);
    return 0;
}
