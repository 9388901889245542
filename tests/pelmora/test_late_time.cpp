// SPDX-License-Identifier: GPL-2.0-or-later
// Times after January 2038 (past a 32-bit time_t) in the banner and the
// reports. The binary is linked with --wrap=time (and --wrap=__time64,
// the name of time() in 32-bit builds with a 64-bit time_t), so the clock
// reads what the test sets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "child.h"
#include "text.h"
#include "mpt1327.h"
#include "network.h"

namespace {

time_t now = 0;  // what the clock reads

}  // namespace

extern "C" time_t __wrap_time(time_t *t)
{
    if (t)
        *t = now;
    return now;
}

extern "C" time_t __wrap___time64(time_t *t) { return __wrap_time(t); }

namespace {

TEST(LateTime, TimeTextsAfter2038)
{
    const struct {
        time_t when;
        const char *text;
    } cases[] = {
        {2147483647, "Tue Jan 19 03:14:07 2038\n"},  // the last second of a 32-bit time_t
        {2147483648, "Tue Jan 19 03:14:08 2038\n"},
        {2214129600, "Wed Feb 29 12:00:00 2040\n"},
        {4102444799, "Thu Dec 31 23:59:59 2099\n"},
    };
    for (const auto &c : cases) {
        temp_dir dir;
        const child_result r = child_run_in(dir.path, [&] {
            setenv("TZ", "UTC0", 1);
            tzset();
            now = c.when;
            mpt1327_setup();
            std::fputs(pelmora_time_text(), stdout);
            return 0;
        });
        EXPECT_EQ(r.status, 0) << c.text;
        EXPECT_EQ(dir.log(), std::string("\n  === PELMORA - MPT1327 Trunktracker ===\t") + c.text + "\n")
            << c.text;
        EXPECT_TRUE(r.out.ends_with(c.text)) << r.out;
    }
}

}  // namespace
