// A library the tests preload (LD_PRELOAD) into the program to show it a file system that does not lock:
// every flock fails with EBADF, as a network file system that passes flock on as a record lock refuses a
// folder's descriptor. Nothing else of the program changes.
#include <sys/file.h>

#include <cerrno>

extern "C" int flock(int, int) {
    errno = EBADF;
    return -1;
}
