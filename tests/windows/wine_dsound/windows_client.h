// What the Windows test programs do as any client does: describe a PCM format, and run a
// program of theirs to its end.
#pragma once

#include <windows.h>
// after windows.h, whose types it uses
#include <mmreg.h>

namespace wine_dsound_test {

// A PCM format record with its derived fields filled in.
WAVEFORMATEX pcm(DWORD rate, WORD channels, WORD bits);

// The exit code of a program beside this one, run to its end (2 minutes at most: then it is
// ended and 0xDEAD comes back); a program that cannot start gives its error | 0x80000000.
DWORD run_beside(const char* name);

}  // namespace wine_dsound_test
