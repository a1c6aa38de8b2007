#pragma once
// What every fuzz target shares about the folder it runs in: it writes nothing there. The log goes to
// /dev/null from before the first input (a target that wants its lines sets another path in
// LLVMFuzzerInitialize), and a target that must hand its input to a reader as a file writes it into a
// scratch folder of the process, made on first use under $TMPDIR (or /tmp) and removed when the process ends.
//
//   const tmfilename path = tmfilename::InitFromString8(TmFuzzScratchFile("fuzz_input.dds"));
//   if (!TmFuzzWriteScratch(path_text, data, size)) return 0;
//
// Threads: libFuzzer runs one input at a time; the scratch folder is made once, under a static's guard.
#include <cstddef>
#include <cstdint>

// The path of name inside the process's scratch folder; the same pointer for the same name on each call
// (names are a target's few fixed file names). Null when no scratch folder could be made.
const char* TmFuzzScratchFile(const char* name);

// Writes size bytes to path (from TmFuzzScratchFile), replacing it. False when it cannot be written.
bool TmFuzzWriteScratch(const char* path, const uint8_t* data, size_t size);
