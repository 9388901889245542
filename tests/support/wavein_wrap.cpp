// SPDX-License-Identifier: GPL-2.0-or-later
// The scripted wave-input calls; see wavein_wrap.h.
#include "wavein_wrap.h"

extern "C" {
// The linker's --wrap option sends calls of a listed name to its __wrap_ function and resolves the
// __real_ name to the original, so the wrappers below can still pass a call on.
UINT __real_waveInGetNumDevs();
MMRESULT __real_waveInOpen(HWAVEIN *phwi, UINT uDeviceID, const WAVEFORMATEX *pwfx,
                           DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen);
MMRESULT __real_waveInAddBuffer(HWAVEIN hwi, WAVEHDR *pwh, UINT cbwh);
MMRESULT __real_waveInStart(HWAVEIN hwi);
MMRESULT __real_wavein_stop_reason(HWAVEIN hwi);
}

namespace {

// Written by the program's thread before the capture starts; the capture
// thread does not call the wrapped functions.
wavein_script waveinScript;
// Until wavein_wrap_use sets this, the wrappers pass calls on and record nothing.
bool waveinScripted = false;
uint32_t waveinAddCalls = 0;
wavein_seen waveinSeen;

}  // namespace

wavein_script wavein_good_script()
{
    wavein_script s = {};
    s.numDevs = 1;
    return s;
}

// Leaves the add-buffer count and the record as they are, so a second script in one process goes
// on counting from the first.
void wavein_wrap_use(const wavein_script *s)
{
    waveinScript = *s;
    waveinScripted = true;
}

const wavein_seen *wavein_wrap_seen()
{
    return &waveinSeen;
}

extern "C" UINT __wrap_waveInGetNumDevs()
{
    return waveinScripted ? waveinScript.numDevs : __real_waveInGetNumDevs();
}

extern "C" MMRESULT __wrap_waveInOpen(HWAVEIN *phwi, UINT uDeviceID, const WAVEFORMATEX *pwfx,
                                      DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen)
{
    if (waveinScripted && pwfx) {
        waveinSeen.format = *pwfx;
        // A query is answered here without reaching the device, unlike an open with a good
        // openResult, which goes on below.
        if (fdwOpen & WAVE_FORMAT_QUERY) {
            waveinSeen.queries++;
            return waveinScript.queryResult;
        }
        waveinSeen.opens++;
        waveinSeen.openFlags = fdwOpen;
        if (waveinScript.openResult != MMSYSERR_NOERROR)
            return waveinScript.openResult;
    }
    return __real_waveInOpen(phwi, uDeviceID, pwfx, dwCallback, dwInstance, fdwOpen);
}

extern "C" MMRESULT __wrap_waveInAddBuffer(HWAVEIN hwi, WAVEHDR *pwh, UINT cbwh)
{
    // Counts before comparing: with addBufferFailAt 2 the second call fails and the third goes
    // through again. Calls made before a script is set are not counted.
    if (waveinScripted && ++waveinAddCalls == waveinScript.addBufferFailAt)
        return waveinScript.addBufferResult;
    return __real_waveInAddBuffer(hwi, pwh, cbwh);
}

extern "C" MMRESULT __wrap_waveInStart(HWAVEIN hwi)
{
    if (waveinScripted && waveinScript.startResult != MMSYSERR_NOERROR)
        return waveinScript.startResult;
    return __real_waveInStart(hwi);
}

extern "C" MMRESULT __wrap_wavein_stop_reason(HWAVEIN hwi)
{
    // The real function is asked first, so that only an ordinary end is replaced and a different
    // reason stays as it is.
    const MMRESULT r = __real_wavein_stop_reason(hwi);
    return waveinScripted && waveinScript.endResult && r == WAVEIN_ENDED ? waveinScript.endResult : r;
}
