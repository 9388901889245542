// The block loop built for AVX: the four channels of a sample are the four
// lanes of one vector. corr_block calls it when the processor has AVX.
#include <cstdint>

#include "corr_loop.h"

void corr_block_avx(const uint8_t *data, int n)
{
    corr_loop(&corr_state, data, n);
}
