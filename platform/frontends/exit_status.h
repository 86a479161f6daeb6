// Exit statuses of the host's own failures, chosen so that no program status means the same:
// the programs end with 0, a DOS runtime error (2, 3, 4, 5, 100, 101, 203) or 255 (Ctrl-Break).
#pragma once

namespace platform {

inline constexpr int kStatusUsage = 64;    // a bad command line or key script (sysexits EX_USAGE)
inline constexpr int kStatusOutput = 74;   // an output could not be written (sysexits EX_IOERR)
inline constexpr int kStatusNoKeys = 124;  // the program waited for a key the script did not have
// A run ended by signal n ends with 128 + n, as a shell reports it.

}  // namespace platform
