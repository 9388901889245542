// Built twice, for the baseline instruction set and for AVX: the block
// loop's four-sample decision of this unit's build.
#include "corr_loop.h"
#include "ties.h"

#if defined(__AVX__)
unsigned ties_decide4_avx(const double sums[4][4])
#else
unsigned ties_decide4_base(const double sums[4][4])
#endif
{
    corr_row rows[4];
    for (int j = 0; j < 4; j++)
        for (int c = 0; c < 4; c++)
            rows[j].c[c] = sums[j][c];
    return corr_decide4(corr_sums_load(&rows[0]), corr_sums_load(&rows[1]),
                        corr_sums_load(&rows[2]), corr_sums_load(&rows[3]));
}
