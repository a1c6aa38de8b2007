#pragma once
// tmsysfile_file_system: what the program knows of the file systems its files lie on, by device (and
// mount): whether their stat data can stand for a file's content, and what time it is on them.
//
//   if (stat == kept.stat && tmsysfile_file_system::KeepsStatData(stat, path) && !kept.Racy()) ...
//   content.read_ns = tmsysfile_file_system::Now(stat.device);   // the file system's clock, not ours
//   tmsysfile_file_system::LearnClock(written);                   // a file this process just wrote
//
// Stat data stand for content only where a change of content always changes them: the change time (which
// no tool can put back) and the inode. FAT and exFAT keep no change time (a put-back modification time
// leaves everything as it was) and give inode numbers of their own making; a FUSE file system reports what
// its program makes up (fusefat, exfat-fuse and sshfs keep no change time). A read-only image (squashfs,
// erofs, iso9660, cramfs, romfs) has no change time of its own: its files show the times it was made with,
// and an image rebuilt from an edited file of the same size and time, mounted again on the same device,
// shows its inodes and times as they were. An overlay shows its layers' stat data and is taken as the
// first of its layers that keeps none (as the mount table names them). Files on those are judged by their
// content every time; the first such file of a device and mount says so in one line.
//
// Whether a file changed in the same clock step in which it was read (git's racy rule) is decided on the
// file system's clock, which is not the process's (a file server's clock may lag or lead by seconds): the
// times of files this process wrote there tell it. Each file written (LearnClock) gives a lower bound of the
// file system's clock against the process's, the latest one kept; a device of which nothing was written
// yet is taken as up to kUnknownClockNs behind, so that a change within that span of a read is never
// trusted by its stat data alone.
//
// Threads: any (one lock for all devices).

#include <cstdint>

#include "foundation/tmfilename.h"
#include "foundation/tmsysfile.h"

class tmsysfile_file_system {
public:
    // How far behind the process's clock the clock of a file system nothing was written on may be taken to
    // lie (ten minutes: a clock further off than that is a broken one).
    static constexpr int64_t kUnknownClockNs = 600'000'000'000;

    // True when the stat data of files on the device and mount of stat (those of path, a file or folder
    // there, looked at the first time they are asked about) keep a change time and lasting inode numbers.
    static bool KeepsStatData(const tmsysfile_stat& stat, const tmfilename& path);

    // The time on the device's file system now, in its files' unit (nanoseconds since 1970), as low as it
    // may be.
    static int64_t Now(uint64_t device);
    // The same for a moment of the process's clock (tmsysfile::NowNs) that has passed.
    static int64_t At(uint64_t device, int64_t process_ns);

    // Learns the clock of the file system from a file this process has just written (or renamed) there:
    // its times then were the file system's. False when it cannot be looked at.
    static bool LearnClock(const tmfilename& written);
    // The same from the stat data taken of such a file (before process_ns, the process's time after).
    static void LearnClock(const tmsysfile_stat& written, int64_t process_ns);

    // For tests: forgets everything learnt of every device.
    static void Forget();
};
