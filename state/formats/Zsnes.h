#pragma once

// ZSNES's signature, for the ZSNES container and for whatever else checks a
// file's start by hand. Where the work RAM lies in the file (ZsnesRamOffset)
// is in state/SaveStateLayout.h, beside the smallest state that holds every
// byte the editor reads or writes.

#include <cstddef>

namespace SaveState {

// A ZSNES state starts with "ZSNES Save State File".
inline constexpr char ZsnesSignature[] = "ZSNES Save State File";
inline constexpr std::size_t ZsnesSignatureLength = sizeof ZsnesSignature - 1;

}  // namespace SaveState
