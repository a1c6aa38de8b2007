#pragma once
// tmsysfile_folder: an open folder, through which the files in it are reached by name. A name is one entry
// of the folder (no separator, never "." or ".."), and a link that is the name itself is never followed: the
// entry is the link. So once a folder is open, no name leads out of it, whatever is renamed or linked around
// it meanwhile, and every step of a commit or a recovery meets the folder it began with.
//
//   tmsysfile_folder out;
//   if (!out.Open(output_folder)) return false;           // links on the way followed, as configured
//   tmsysfile_folder airport;
//   bool through_link = false;
//   if (!airport.OpenBelow(out, u"ch/lsgy/", true, &through_link)) return false;
//   tmsysfile_stat stat;
//   if (airport.KindOf(u"lsgy.wad", &stat) == tmsysfile_folder::kFile) ...
//
// Paths of the lines are the folder's path as opened, joined with the name. Threads: an object is used by
// one thread at a time; separate objects anywhere. Every failure sets the file layer's last error.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "foundation/tmsysfile.h"

class tmsysfile_folder {
public:
    enum kind : uint8_t { kMissing, kFile, kFolder, kOther };  // kOther: a link, device, pipe

    tmsysfile_folder() = default;
    tmsysfile_folder(const tmsysfile_folder&) = delete;
    tmsysfile_folder& operator=(const tmsysfile_folder&) = delete;
    tmsysfile_folder(tmsysfile_folder&& other) noexcept;
    tmsysfile_folder& operator=(tmsysfile_folder&& other) noexcept;
    ~tmsysfile_folder() { Close(); }

    // Opens the folder at path (links on the way followed). False when it is no folder or cannot be opened.
    bool Open(const tmfilename& path);
    // Opens the folder `below` of parent: names separated by '/' (a final '/' allowed; empty: parent's folder
    // again). follow_links: a link met on the way is followed, and through_link (when given) tells whether
    // one was; else a link fails the open with ELOOP. False when a name is no folder or cannot be opened.
    bool OpenBelow(const tmsysfile_folder& parent, std::u16string_view below, bool follow_links,
                   bool* through_link = nullptr);
    void Close();

    bool IsOpen() const { return handle_ >= 0; }
    // The path it was opened by (OpenBelow: the parent's joined with below).
    const tmfilename& Path() const { return path_; }
    // Path() joined with name.
    tmfilename PathOf(const tmfilename& name) const { return path_.ConcatFilename(name); }
    // The folder's own identity (device and inode); false when it cannot be read.
    bool Identity(tmsysfile_identity& identity) const;
    // A path that reaches this very folder, whatever is renamed or linked in its place meanwhile, for code
    // that takes paths (a writer that fills a file of the folder by its path); it holds while the folder is
    // open. Path() where the system gives none.
    tmfilename ReachingPath() const;

    // What the name is (a link not followed), with its stat data where it exists, and its owner's user id
    // (owner, when given). kMissing also when it cannot be looked at (missing_error, when given, receives the
    // system's reason: ENOENT, ...).
    kind KindOf(const tmfilename& name, tmsysfile_stat* stat = nullptr, int* missing_error = nullptr,
                uint64_t* owner = nullptr) const;
    // Renames the entry from to to in this folder; replace: a file named to is replaced, else the rename
    // fails with EEXIST.
    bool Rename(const tmfilename& from, const tmfilename& to, bool replace = true) const;
    // Exchanges the entries a and b in one step; kUnsupported where the file system cannot.
    enum class exchange : uint8_t { kExchanged, kUnsupported, kFailed };
    exchange Exchange(const tmfilename& a, const tmfilename& b) const;
    // Makes link a second name of existing (a hard link).
    bool Link(const tmfilename& existing, const tmfilename& link) const;
    // Copies the regular file from into the new file to (its permissions and modification time too), on the
    // disk before it returns when sync.
    bool Copy(const tmfilename& from, const tmfilename& to, bool sync) const;
    // The names of the folders in it (a link not followed) and of its links, each sorted by code unit (a name
    // holding '\\' left out).
    bool ListFolders(tmlist<tmfilename>& folders, tmlist<tmfilename>& links) const;
    // Removes a file or link (never a folder); true when nothing of that name is left, or with found, only
    // when this call removed it (false with ENOENT when nothing of that name was there).
    bool Remove(const tmfilename& name, bool found = false) const;
    // Removes the folder name when it is empty and is the folder of the identity (a link is not followed).
    bool RemoveEmptyFolder(const tmfilename& name, const tmsysfile_identity& identity) const;
    // Creates a new, empty file under a temporary name of the whole-file writes (".tm-<process>-<n>.tmp",
    // which the sweeps of tmsysfile::RemoveStaleTemporaries know) and gives its name.
    bool CreateTemporary(tmfilename& name) const;
    // Such a temporary name that no entry of the folder has, without making a file of it.
    tmfilename FreeTemporaryName() const;
    // Writes the folder's entries to the disk.
    bool Sync() const;
    // Writes what was written to the file name to the disk.
    bool SyncFile(const tmfilename& name) const;
    // Writes the bytes into the file name through a temporary file renamed to it, so that the name holds all
    // of them or what it held before; the file is on the disk before it returns. replace: a file of that
    // name is replaced; else the write fails with EEXIST when the name is taken. fault_target, when not
    // empty, is what the write-fault seam (tmsysfile::SetWriteFault) is asked about before the rename.
    bool WriteFile(const tmfilename& name, std::span<const uint8_t> bytes, bool replace,
                   const tmfilename& fault_target = {}) const;
    // Reads the regular file name (a link is refused) block by block, at most max_bytes in all (EFBIG past
    // them); stat and owner (when given) receive its stat data and its owner's user id as it was opened.
    bool ReadFile(const tmfilename& name, uint64_t max_bytes, const tmsysfile::block_visitor& visit,
                  tmsysfile_stat* stat = nullptr, uint64_t* owner = nullptr) const;

    // The same, the whole content into bytes (replacing what they held), read straight into them.
    bool ReadWhole(const tmfilename& name, uint64_t max_bytes, std::string& bytes,
                   tmsysfile_stat* stat = nullptr, uint64_t* owner = nullptr) const;

    // The user id this process acts as, whose files it makes.
    static uint64_t ProcessUser();

private:
    int64_t handle_ = -1;
    tmfilename path_;
};
