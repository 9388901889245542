// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target: the whole receive chain of one program (built once per
// front end): the fuzzer's bytes as unsigned 8-bit samples through the
// demodulator, the codeword layer and the front end's real handlers, with
// the console sent to /dev/null.
//
// Input: byte 0 chooses the rate (10800 or 11025 samples per second),
// bytes 1 and 2 the sizes of the blocks the samples are cut into (1 to 256
// samples, alternately); the rest are the samples, handed to the
// demodulator a block at a time. Block edges must change nothing: every
// input is also fed whole, once more, and must give the same codewords.
//
// The handlers are reached through wrappers, which the link puts between
// the codeword layer and the front end (-Wl,--wrap= on the handler names):
// every codeword reported must pass the frame check, a system codeword must
// carry a synchronisation pattern and its code, an address codeword must
// be the 64 bits collected after one, and one bit may raise one event at
// most.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "codeword.h"
#include "corr.h"
#include "fuzz_support.h"
#include "mpt1327.h"

extern "C" {
void __real_mpt1327(uint8_t bit, mpt1327_reg *state);
void __real_on_system_codeword(uint16_t code);
void __real_on_address_codeword(const mpt1327_reg *reg);
}

namespace {

int eventsThisBit = 0;
std::vector<uint64_t> *heard = nullptr;  // codewords of the current feed

// Runs the front end's start-up once, in a scratch directory whose
// "log.txt" is /dev/null, so the tracker's log stream goes nowhere.
void start_front_end()
{
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
    const char *tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/pelmora-fuzz-XXXXXX";
    char *scratch = dir.data();
    fuzz_check(mkdtemp(scratch) != nullptr, "mkdtemp");
    const std::string log = std::string(scratch) + "/log.txt";
    fuzz_check(symlink("/dev/null", log.c_str()) == 0, "symlink");
    const int back = open(".", O_RDONLY | O_DIRECTORY);
    fuzz_check(back >= 0 && chdir(scratch) == 0, "chdir");
    mpt1327_setup();
    fuzz_check(fchdir(back) == 0, "fchdir");
    close(back);
    unlink(log.c_str());
    rmdir(scratch);
}

// Feeds the samples in blocks, as the capture ring hands them out.
std::vector<uint64_t> feed(const uint8_t *s, size_t n, int32_t rate, size_t blockA, size_t blockB)
{
    static const fsk_params params = CORR_MPT1327_LINK;
    fuzz_check(corr_setup(&params, rate) == 0, "corr_setup");
    mpt1327_state = {};
    std::vector<uint64_t> codewords;
    heard = &codewords;
    bool odd = false;
    for (size_t at = 0; at < n;) {
        const size_t block = odd ? blockB : blockA;
        odd = !odd;
        const size_t end = at + block < n ? at + block : n;
        std::vector<uint8_t> copy(s + at, s + end);  // a block of its own size
        corr_block(copy.data(), static_cast<int>(copy.size()));
        at = end;
    }
    heard = nullptr;
    return codewords;
}

}  // namespace

extern "C" {

void __wrap_mpt1327(uint8_t bit, mpt1327_reg *state)
{
    fuzz_check(state == &mpt1327_state, "the demodulator feeds the program's register");
    eventsThisBit = 0;
    __real_mpt1327(bit, state);
    fuzz_check(eventsThisBit <= 1, "one bit raises one event at most");
}

void __wrap_on_system_codeword(uint16_t code)
{
    eventsThisBit++;
    const mpt1327_reg *r = &mpt1327_state;
    fuzz_check(mpt1327_fcs(r) == 0, "a system codeword reported passes the frame check");
    fuzz_check(r->w[3] == MPT1327_SYNC || r->w[3] == MPT1327_SYNC_INV, "it ends in a sync pattern");
    fuzz_check(code == (r->w[0] & 0x7FFF), "its code is the codeword's");
    if (heard)
        heard->push_back(codeword_of_reg(r));
    __real_on_system_codeword(code);
}

void __wrap_on_address_codeword(const mpt1327_reg *reg)
{
    eventsThisBit++;
    fuzz_check(reg == &mpt1327_state, "the program's register is reported");
    fuzz_check(mpt1327_fcs(reg) == 0, "an address codeword reported passes the frame check");
    fuzz_check(reg->framing != 0 && reg->bitcount == 64, "64 bits collected after a sync pattern");
    if (heard)
        heard->push_back(codeword_of_reg(reg));
    __real_on_address_codeword(reg);
}

int LLVMFuzzerInitialize(int *, char ***)
{
    start_front_end();
    return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size < 3)
        return 0;
    const int32_t rate = (bytes[0] & 1) ? 11025 : 10800;
    const size_t blockA = size_t(bytes[1]) + 1;
    const size_t blockB = size_t(bytes[2]) + 1;
    const std::vector<uint64_t> cut = feed(bytes + 3, size - 3, rate, blockA, blockB);
    const std::vector<uint64_t> whole = feed(bytes + 3, size - 3, rate, size, size);
    fuzz_check(cut == whole, "block edges change nothing");
    return 0;
}

}  // extern "C"
