#pragma once
// A small file system image mounted for a test's life, for the behaviour of file systems the machine's own
// folders are not: FAT (no change time, inode numbers of the driver's making; through a loop device where
// the kernel has FAT, else through FUSE's fusefat) and ext4 with 128-byte inodes (whole-second times,
// through a loop device). Mounting needs root, a loop device or /dev/fuse and the tools scripts/install-deps
// installs (dosfstools, fusefat, e2fsprogs): where the machine does not allow it, Mount says why and the
// test skips.
//
//   mounted_image fat;
//   std::string why;
//   if (!fat.Mount(mounted_image::kind::kFat, why)) GTEST_SKIP() << why;
//   ... files under fat.path ...

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

class mounted_image {
public:
    enum class kind { kFat, kExt4Seconds };

    mounted_image() {
        static int counter = 0;
        root_ = std::filesystem::temp_directory_path() /
                ("tm_mounted_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "mnt");
    }
    ~mounted_image() {
        if (mounted_) Run("umount '" + path.string() + "' || fusermount -u '" + path.string() + "'");
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    mounted_image(const mounted_image&) = delete;
    mounted_image& operator=(const mounted_image&) = delete;

    // Makes and mounts an image of the kind at path; false, with why, when the machine does not allow it.
    bool Mount(kind k, std::string& why) {
        path = root_ / "mnt";
        const std::string image = (root_ / "image").string();
        const std::string at = path.string();
        if (::geteuid() != 0 && k == kind::kExt4Seconds) {
            why = "mounting an ext4 image through a loop device needs root";
            return false;
        }
        if (!Run("truncate -s 32M '" + image + "'")) {
            why = "no image file can be made in the temporary folder";
            return false;
        }
        if (k == kind::kFat) {
            if (!Run("command -v mkfs.vfat")) {
                why = "mkfs.vfat (Debian package dosfstools) is not installed";
                return false;
            }
            if (!Run("mkfs.vfat '" + image + "'")) {
                why = "mkfs.vfat cannot make a FAT image";
                return false;
            }
            mounted_ = (::geteuid() == 0 && Run("mount -o loop '" + image + "' '" + at + "'")) ||
                       (Run("command -v fusefat") && Run("fusefat -o rw+ '" + image + "' '" + at + "'"));
            if (!mounted_)
                why = "neither a loop mount (root, a kernel with vfat) nor fusefat (/dev/fuse) works here";
        } else {
            if (!Run("mkfs.ext4 -q -F -I 128 '" + image + "'")) {
                why = "mkfs.ext4 (Debian package e2fsprogs) cannot make an ext4 image";
                return false;
            }
            mounted_ = Run("mount -o loop '" + image + "' '" + at + "'");
            if (!mounted_) why = "the image cannot be mounted through a loop device here";
        }
        return mounted_;
    }

    std::filesystem::path path;  // the mount point, once mounted

private:
    static bool Run(const std::string& command) {
        return std::system((command + " > /dev/null 2>&1").c_str()) == 0;
    }

    std::filesystem::path root_;
    bool mounted_ = false;
};
