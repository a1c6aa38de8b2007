#pragma once
// What the program asks the operating system about itself: the user it runs for (for "%USERNAME%" in
// configured folders) and where its own executable lies (the resource folder is found beside it); how its
// heap gives memory back; and standard streams it was started without. Any thread, but
// OpenClosedStandardStreams, which belongs at the start of the main function.

#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"

// One object the process has loaded: the program, a shared library (also one loaded later, or preloaded).
struct tmsysprocess_object {
    tmfilename path;     // as the loader names it, the program's resolved (GetProgramPath); empty: none
    tmstring8 build_id;  // the hex digits of its GNU build identifier; empty when it has none
};

namespace tmsysprocess {

// The name of the user the process runs as; the login name when that cannot be found; else empty. UTF-8,
// as the system's names are, so that "%USERNAME%" in a folder becomes the folder the system names.
tmstring16 GetUserName();
// The full path of the running executable (symbolic links resolved, UTF-8 decoded); empty when it cannot be
// found.
tmfilename GetProgramPath();
// Every object the process has loaded now, in the loader's order (the program first), each with the build
// identifier the linker put into it (a digest of its linked code, which changes whenever the code does).
// The kernel's vDSO is left out: the system maps it into every process, it gives the clock, and it changes
// with every kernel.
tmlist<tmsysprocess_object> GetLoadedObjects();
// Makes every heap block of 128 KiB or more come from the system and go back to it when freed, for the
// rest of the process. A batch allocates and frees large buffers airport after airport; by default the C
// library raises that limit to the largest block freed so far and keeps such blocks in the heap, where
// they stay resident. A heap keeps up to 1 MiB free at its top before it gives memory back. True when the
// C library took the settings (false: the defaults stay, e.g. under a sanitizer's allocator).
bool LimitRetainedHeap();
// Opens "/dev/null" on each of the descriptors 0, 1 and 2 (standard input, output and error) that is
// closed, so that no file the process opens later takes its number: a log file opened as descriptor 1
// would receive every line echoed to standard output a second time, an output file opened as 2 the error
// lines. Call before anything opens a file, on the main thread while it is the only one. True when all
// three are open afterwards (false: one stays closed, e.g. for want of /dev/null).
bool OpenClosedStandardStreams();

}  // namespace tmsysprocess
