#pragma once
// What the program asks the operating system about itself: the user it runs for (for "%USERNAME%" in
// configured folders) and where its own executable lies (the resource folder is found beside it).
// Any thread.

#include "foundation/tmfilename.h"
#include "foundation/tmstring.h"

namespace tmsysprocess {

// The name of the user the process runs as; the login name when that cannot be found; else empty. Bytes
// widened one to one.
tmstring16 GetUserName();
// The full path of the running executable (symbolic links resolved); empty when it cannot be found.
tmfilename GetProgramPath();

}  // namespace tmsysprocess
