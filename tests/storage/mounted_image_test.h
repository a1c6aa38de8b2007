#pragma once
// A small file system image mounted for a test's life, for the behaviour of file systems the machine's own
// folders are not: FAT (no change time, inode numbers of the driver's making; through a loop device where
// the kernel has FAT, else through FUSE's fusefat; or through fusefat alone, which has no permissions, hard
// links or renames that refuse to replace), ext4 with 128-byte inodes (whole-second times, through a
// loop device), and the images made from a source folder (squashfs, erofs, an overlay over squashfs, and
// ext4 mounted read-only with every file's times set to one instant, as a reproducible build sets them),
// which a test makes again after changing the source and mounts again at the same place, as a user rebuilds
// an image (the ext4 one written onto the loop device it keeps, so that its device is the same). Mounting
// needs root, a loop device or /dev/fuse and the tools scripts/install-deps installs (dosfstools, fusefat,
// e2fsprogs, squashfs-tools, erofs-utils): where the machine does not allow it, Mount says why and the test
// skips.
//
//   mounted_image fat;
//   std::string why;
//   if (!fat.Mount(mounted_image::kind::kFat, why)) GTEST_SKIP() << why;
//   ... files under fat.path ...
//
//   mounted_image image;                       // one made from image.source
//   ... files under image.source ...
//   if (!image.Mount(mounted_image::kind::kSquashfs, why)) GTEST_SKIP() << why;
//   ... change files under image.source ...
//   ASSERT_TRUE(image.Remount(why)) << why;    // the image made again, mounted again at image.path

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

class mounted_image {
public:
    enum class kind { kFat, kFuseFat, kExt4Seconds, kSquashfs, kErofs, kOverlayOverSquashfs, kExt4Image };

    mounted_image() {
        static int counter = 0;
        root_ = std::filesystem::temp_directory_path() /
                ("tm_mounted_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "mnt");
        source = root_ / "source";
        std::filesystem::create_directories(source);
    }
    ~mounted_image() {
        Unmount();
        Detach();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    mounted_image(const mounted_image&) = delete;
    mounted_image& operator=(const mounted_image&) = delete;

    // Makes and mounts an image of the kind at path; false, with why, when the machine does not allow it.
    bool Mount(kind k, std::string& why) {
        kind_ = k;
        path = root_ / "mnt";
        const std::string image = (root_ / "image").string();
        const std::string at = path.string();
        if (k == kind::kSquashfs || k == kind::kErofs || k == kind::kOverlayOverSquashfs ||
            k == kind::kExt4Image) {
            if (::geteuid() != 0) {
                why = "mounting an image through a loop device needs root";
                return false;
            }
            const char* tool = k == kind::kErofs       ? "mkfs.erofs"
                               : k == kind::kExt4Image ? "debugfs"
                                                       : "mksquashfs";
            if (!Run(std::string("command -v ") + tool)) {
                why = std::string(tool) + " (Debian package " +
                      (k == kind::kErofs       ? "erofs-utils"
                       : k == kind::kExt4Image ? "e2fsprogs"
                                               : "squashfs-tools") +
                      ") is not installed";
                return false;
            }
            return MountImage(why);
        }
        if (::geteuid() != 0 && k == kind::kExt4Seconds) {
            why = "mounting an ext4 image through a loop device needs root";
            return false;
        }
        if (!Run("truncate -s 32M '" + image + "'")) {
            why = "no image file can be made in the temporary folder";
            return false;
        }
        if (k == kind::kFat || k == kind::kFuseFat) {
            if (!Run("command -v mkfs.vfat")) {
                why = "mkfs.vfat (Debian package dosfstools) is not installed";
                return false;
            }
            if (!Run("mkfs.vfat '" + image + "'")) {
                why = "mkfs.vfat cannot make a FAT image";
                return false;
            }
            mounted_ =
                (k == kind::kFat && ::geteuid() == 0 && Run("mount -o loop '" + image + "' '" + at + "'")) ||
                (Run("command -v fusefat") && Run("fusefat -o rw+ '" + image + "' '" + at + "'"));
            if (!mounted_) {
                why =
                    k == kind::kFat
                        ? "neither a loop mount (root, a kernel with vfat) nor fusefat (/dev/fuse) works here"
                        : "fusefat (Debian package fusefat, /dev/fuse) cannot mount the image here";
            }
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

    // A read-only image: unmounts it, makes it again from source and mounts it again at path (the loop
    // device the system gives, as a user's `umount; mksquashfs; mount` does); false, with why, otherwise.
    bool Remount(std::string& why) {
        Unmount();
        return MountImage(why);
    }

    std::filesystem::path path;    // the mount point, once mounted
    std::filesystem::path source;  // what an image is made from (its top folder's files)
    // The file system id an ext4 image is made with (mkfs.ext4 -U).
    std::string uuid = "6a5e3c1e-0000-4000-8000-000000000001";

private:
    static bool Run(const std::string& command) {
        return std::system((command + " > /dev/null 2>&1").c_str()) == 0;
    }

    // The command's standard output, its last line end dropped; empty when it fails.
    static std::string Output(const std::string& command) {
        std::FILE* pipe = ::popen((command + " 2> /dev/null").c_str(), "r");
        if (!pipe) return {};
        std::string out;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        if (::pclose(pipe) != 0) return {};
        if (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    // Makes the ext4 image at image from source, every file of its top folder given the times 2017-07-14
    // 02:40 UTC (1,500,000,000 s), the change time included.
    bool MakeExt4(const std::string& image) {
        if (!Run("mkfs.ext4 -q -F -I 128 -U " + uuid + " -d '" + source.string() + "' '" + image + "' 4M"))
            return false;
        for (const auto& e : std::filesystem::directory_iterator(source)) {
            for (const char* field : {"mtime", "ctime", "atime"}) {
                if (!Run("debugfs -w -R 'set_inode_field /" + e.path().filename().string() + " " + field +
                         " 201707140240' '" + image + "'"))
                    return false;
            }
        }
        return true;
    }

    // Makes the image of kind_ from source and mounts it (the overlay over it with an empty upper layer of
    // its own; the ext4 one on the loop device it keeps, written there again when it is made again).
    bool MountImage(std::string& why) {
        const std::string image = (root_ / "image").string();
        const std::string src = source.string();
        std::filesystem::remove(image);
        const bool made =
            kind_ == kind::kErofs       ? Run("mkfs.erofs --quiet --preserve-mtime -T 1500000000 -U " + uuid +
                                              " '" + image + "' '" + src + "'")
            : kind_ == kind::kExt4Image ? MakeExt4(image)
                                        : Run("mksquashfs '" + src + "' '" + image +
                                              "' -noappend -quiet -no-progress -mkfs-time 1500000000");
        if (!made) {
            why = "the image cannot be made from its source folder";
            return false;
        }
        if (kind_ == kind::kExt4Image) {
            if (loop_.empty()) {
                loop_ = Output("losetup -f --show '" + image + "'");
                if (loop_.empty()) {
                    why = "no loop device can be set up here";
                    return false;
                }
            } else if (!Run("dd if='" + image + "' of='" + loop_ + "' bs=1M conv=fsync status=none") ||
                       !Run("blockdev --flushbufs '" + loop_ + "'")) {
                why = "the image cannot be written onto its loop device";
                return false;
            }
            mounted_ = Run("mount -o ro '" + loop_ + "' '" + path.string() + "'");
            if (!mounted_) why = "the image cannot be mounted from its loop device";
            return mounted_;
        }
        const std::filesystem::path image_at = kind_ == kind::kOverlayOverSquashfs ? root_ / "lower" : path;
        std::filesystem::create_directories(image_at);
        if (!Run("mount -o loop,ro '" + image + "' '" + image_at.string() + "'")) {
            why = "the image cannot be mounted through a loop device here";
            return false;
        }
        image_mounted_ = true;
        if (kind_ == kind::kOverlayOverSquashfs) {
            for (const char* folder : {"upper", "work"}) std::filesystem::create_directories(root_ / folder);
            const std::string r = root_.string();
            if (!Run("mount -t overlay overlay -o lowerdir='" + r + "/lower',upperdir='" + r +
                     "/upper',workdir='" + r + "/work' '" + path.string() + "'")) {
                why = "an overlay cannot be mounted here";
                return false;
            }
        }
        mounted_ = true;
        return true;
    }

    void Unmount() {
        if (mounted_) {
            const std::string at = path.string();
            Run("umount '" + at + "' || fusermount -u '" + at + "'");
        }
        if (image_mounted_ && kind_ == kind::kOverlayOverSquashfs)
            Run("umount '" + (root_ / "lower").string() + "'");
        mounted_ = image_mounted_ = false;
    }
    void Detach() {
        if (!loop_.empty()) Run("losetup -d '" + loop_ + "'");
        loop_.clear();
    }

    std::filesystem::path root_;
    kind kind_ = kind::kFat;
    bool mounted_ = false;
    bool image_mounted_ = false;
    std::string loop_;  // the ext4 image's loop device, kept across Remount
};

// The read-only images a test makes again from an edited source, each with its file system's name as the
// program's lines give it.
struct read_only_image {
    mounted_image::kind kind;
    const char* name;
};
inline constexpr read_only_image kReadOnlyImages[] = {
    {mounted_image::kind::kSquashfs, "squashfs"},
    {mounted_image::kind::kErofs, "erofs"},
    {mounted_image::kind::kOverlayOverSquashfs, "overlay over squashfs"},
};
