// The file-table reader on real NTFS volumes: each case makes an image with mkntfs, fills it
// through an ntfs-3g mount, walks the mount (the expected sizes), unmounts and reads the image
// file. Needs root, FUSE and Debian's ntfs-3g; skipped with the reason otherwise. Native only.
#ifndef _WIN32

#include "tools/disk_analyzer.h"
#include "tools/ntfs_reader.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace tools::ntfs;

// Adds up bytes and files for each folder of a real volume in two independent ways and expects the
// same result. One side walks the mounted file system, the other reads the unmounted image through
// readVolume and flattens its tree. Both end in a map from the path relative to the root, empty
// for the root itself, to totals that include the subfolders. The fixture creates, mounts, fills,
// walks and unmounts one image per scene, and the unmount has to come before the read so that the
// image file is complete. A scene's own check then looks at what the folder totals cannot show.
struct Measured {
    std::uint64_t bytes = 0;
    std::uint64_t files = 0;
    bool operator==(const Measured&) const = default;
};
using FolderMap = std::map<std::string, Measured>;

// Lets a failed comparison print sizes in words. It is found through the type's namespace, so it
// belongs beside Measured.
std::ostream& operator<<(std::ostream& os, const Measured& m) {
    return os << "{" << m.bytes << " bytes, " << m.files << " files}";
}

// Copies each node's totals as they stand, without summing, since they are expected to cover the
// subfolders already. The empty root path keeps a leading slash off the first level.
void flatten(const tools::FolderNode& node, const std::string& path, FolderMap& out) {
    out[path] = {node.bytes, node.files};
    for (const tools::FolderNode& child : node.children)
        flatten(child,
                path.empty() ? tools::diskTextUtf8(child.name) : path + "/" + tools::diskTextUtf8(child.name),
                out);
}

// The redirection is added at the end of the text, so this suits a single command and not a chain
// of them.
bool shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Inside single quotes the shell treats just the quote itself specially, so it is closed, escaped
// and reopened: it's becomes 'it'\''s'.
std::string quoted(const fs::path& p) {
    std::string out = "'";
    for (char c : p.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

class FileSource final : public VolumeSource {
public:
    // A failed open leaves a negative descriptor; reads on it then fail and the destructor skips
    // the close.
    explicit FileSource(const fs::path& image) : fd_(::open(image.c_str(), O_RDONLY)) {}
    ~FileSource() override {
        if (fd_ >= 0) ::close(fd_);
    }
    bool readAt(std::uint64_t offset, void* buffer, std::size_t length) noexcept override {
        auto* out = static_cast<char*>(buffer);
        // pread may return fewer bytes than asked for, so it is repeated for the rest. Zero means
        // the end of the image, and the whole read then counts as failed.
        while (length > 0) {
            const ssize_t n = ::pread(fd_, out, length, static_cast<off_t>(offset));
            if (n <= 0) return false;
            out += n;
            offset += static_cast<std::uint64_t>(n);
            length -= static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    int fd_;
};

// The expected sizes: a walk of the mount that skips symbolic links, counts a
// file's named streams (ntfs-3g shows them as user.* extended attributes) and counts a file with
// several links once, in the folder whose own inode (record) number is lowest.
FolderMap walkMount(const fs::path& mount) {
    struct FileSeen {
        std::uint64_t bytes = 0;
        // Ordered by inode, so the first entry is the folder that gets the file.
        std::map<ino_t, std::string> parents; // parent folder's inode -> its path
    };
    std::map<ino_t, FileSeen> files;
    FolderMap folders;
    std::vector<std::pair<fs::path, std::string>> stack{{mount, ""}};
    while (!stack.empty()) {
        const auto [dir, rel] = stack.back();
        stack.pop_back();
        // Creates the entry even when nothing is added later, so that empty folders are compared
        // too.
        folders[rel];
        struct stat self {};
        // The folder's own inode is needed as the key under which its files remember it.
        if (::lstat(dir.c_str(), &self) != 0) continue;
        DIR* d = ::opendir(dir.c_str());
        if (!d) continue;
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            const fs::path p = dir / name;
            struct stat st {};
            // lstat does not follow links, so a symbolic link is neither a folder nor a regular
            // file below and drops out.
            if (::lstat(p.c_str(), &st) != 0) continue;
            const std::string childRel = rel.empty() ? name : rel + "/" + name;
            if (S_ISDIR(st.st_mode)) {
                stack.push_back({p, childRel});
            } else if (S_ISREG(st.st_mode)) {
                FileSeen& f = files[st.st_ino];
                // Assigned, not added: a further link to the same inode starts again from the
                // plain size, and its streams are then counted afresh instead of twice.
                f.bytes = static_cast<std::uint64_t>(st.st_size);
                char names[4096];
                const ssize_t len = ::listxattr(p.c_str(), names, sizeof names);
                // The names lie one after another, each ended by a zero byte. A negative length,
                // returned on failure, skips the loop.
                for (ssize_t i = 0; i < len; i += static_cast<ssize_t>(std::strlen(names + i)) + 1) {
                    const std::string attr(names + i);
                    if (attr.rfind("user.", 0) != 0) continue;
                    // With no buffer the call returns the size of the value alone.
                    const ssize_t size = ::getxattr(p.c_str(), attr.c_str(), nullptr, 0);
                    if (size > 0) f.bytes += static_cast<std::uint64_t>(size);
                }
                f.parents.emplace(self.st_ino, rel);
            }
        }
        ::closedir(d);
    }
    for (const auto& [ino, f] : files) {
        std::string at = f.parents.begin()->second; // the lowest parent inode
        // Climbs to the root, adding at each level: a file in y/inner counts for y/inner, then y,
        // then the empty path. The test for the root comes after the adding so that the root is
        // included.
        for (;;) {
            folders[at].bytes += f.bytes;
            ++folders[at].files;
            if (at.empty()) break;
            const std::size_t slash = at.rfind('/');
            at = slash == std::string::npos ? "" : at.substr(0, slash);
        }
    }
    return folders;
}

// Writes blocks of 64 KiB and a shorter last one; zero bytes still create the file. A failure
// becomes an exception, which fragmentedTable relies on to notice a full volume.
void writeFile(const fs::path& p, std::uint64_t bytes, char fill = 'q') {
    std::ofstream out(p, std::ios::binary);
    const std::string block(65536, fill);
    for (std::uint64_t left = bytes; left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
        out.write(block.data(), static_cast<std::streamsize>(n));
        left -= n;
    }
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

// ntfs-3g stores a user.* attribute as a named stream of the file.
void setStream(const fs::path& p, const std::string& stream, std::size_t bytes) {
    const std::string value(bytes, 's');
    if (::setxattr(p.c_str(), ("user." + stream).c_str(), value.data(), value.size(), 0) != 0)
        throw std::runtime_error("cannot add a stream to " + p.string());
}

// Fill runs on the mounted volume; check runs on the tree read from the image, after the folder
// totals have been compared.
struct Scene {
    const char* name;
    int megabytes;
    std::function<void(const fs::path&)> fill;
    std::function<void(const VolumeTree&)> check;
};

void nestedAndNames(const fs::path& m) {
    fs::create_directories(m / "a" / "b" / "c" / "d");
    const std::uint64_t sizes[] = {0, 1, 700, 5000, 100000, 3 << 20};
    int n = 0;
    for (const char* dir : {"a", "a/b", "a/b/c", "a/b/c/d"})
        for (std::uint64_t s : sizes) {
            ++n;
            // Adding the running number, 1 to 24, gives the files different sizes, so a file
            // booked in the wrong folder changes the totals.
            writeFile(m / dir / ("f" + std::to_string(n)), s + static_cast<std::uint64_t>(n));
        }
    // The emoji lies outside the 16-bit range and takes two UTF-16 units in the stored name.
    fs::create_directories(m / "Résumés 日本語" / "\xF0\x9F\x98\x80 emoji");
    writeFile(m / "Résumés 日本語" / "naïve café.txt", 1234);
    writeFile(m / "Résumés 日本語" / "\xF0\x9F\x98\x80 emoji" / "ß", 77777);
    // 255 characters is the longest name NTFS allows.
    const std::string longName(255, 'L');
    fs::create_directories(m / longName);
    writeFile(m / longName / std::string(254, 'f'), 4321);
    // Deleted records: files and a whole folder tree made and removed again.
    fs::create_directories(m / "gone" / "deeper");
    for (int i = 0; i < 40; ++i) writeFile(m / "gone" / "deeper" / ("x" + std::to_string(i)), 9000);
    for (int i = 0; i < 10; ++i) writeFile(m / "a" / ("tmp" + std::to_string(i)), 2000);
    fs::remove_all(m / "gone");
    // Removes the five even-numbered files, so freed and used records alternate.
    for (int i = 0; i < 10; i += 2) fs::remove(m / "a" / ("tmp" + std::to_string(i)));
    writeFile(m / "root file", 5555);
}

void linksAndStreams(const fs::path& m) {
    for (const char* d : {"x", "y", "z", "y/inner"}) fs::create_directories(m / d);
    writeFile(m / "z" / "shared", 250000);
    // The three names share one record. Its 250,000 bytes count once, so together with the two
    // other files the volume has three files.
    fs::create_hard_link(m / "z" / "shared", m / "x" / "shared again");
    fs::create_hard_link(m / "z" / "shared", m / "y" / "inner" / "third link");
    writeFile(m / "y" / "with streams", 100);
    setStream(m / "y" / "with streams", "Zone.Identifier", 26);
    // The file counts 100 + 26 + 3,000 = 3,126 bytes but is still one file.
    setStream(m / "y" / "with streams", "big", 3000);
    writeFile(m / "x" / "plain", 10);
}

void compressedAndSparse(const fs::path& m) {
    fs::create_directories(m / "packed");
    const std::uint32_t compressed = 0x800;
    // The attribute takes its value with the high byte first, so 0x800 is written as 00 00 08 00.
    const unsigned char be[4] = {0, 0, static_cast<unsigned char>(compressed >> 8), 0};
    if (::setxattr((m / "packed").c_str(), "system.ntfs_attrib_be", be, 4, 0) != 0)
        throw std::runtime_error("cannot mark a folder compressed");
    // Written after the folder is marked, because new files take over its compression. A run of
    // one letter packs very well.
    writeFile(m / "packed" / "text", 600000, 'a');
    fs::create_directories(m / "holes");
    {
        std::ofstream out(m / "holes" / "sparse", std::ios::binary);
        // Seeking 20 MiB ahead and writing three bytes leaves a hole: the size is 20,971,523
        // bytes, while little space is taken.
        out.seekp(20 << 20);
        out.write("end", 3);
    }
    writeFile(m / "holes" / "dense", 70000);
}

void attributeListFile(const fs::path& m) {
    fs::create_directories(m / "many links");
    fs::create_directories(m / "other");
    writeFile(m / "other" / "target", 123456);
    // Each link adds a name of over 200 characters at two bytes apiece. The 24 names need more
    // than 9,600 bytes, too much for one record, so the attributes spread to others.
    for (int i = 0; i < 24; ++i)
        fs::create_hard_link(m / "other" / "target",
                             m / "many links" / (std::to_string(i) + std::string(200, 'n')));
}

void fragmentedTable(const fs::path& m) {
    fs::create_directories(m / "fill");
    int count = 0;
    // Runs until the volume is full; the exception from writeFile is the normal way out, and count
    // is then the number of the file that failed.
    try {
        for (;; ++count) writeFile(m / "fill" / ("f" + std::to_string(count)), 65536);
    } catch (const std::exception&) {}
    // Frees every second file, which leaves gaps scattered over the volume. The bound includes
    // count, the file that was cut short.
    for (int i = 0; i <= count; i += 2) fs::remove(m / "fill" / ("f" + std::to_string(i)));
    fs::create_directories(m / "many");
    // The 1,500 new records make the table grow into those gaps, so it ends up in several runs.
    // The files stay under 900 bytes to leave the space to it.
    for (int i = 0; i < 1500; ++i)
        writeFile(m / "many" / ("n" + std::to_string(i)), static_cast<std::uint64_t>(i % 900));
}

class NtfsImage : public ::testing::Test {
protected:
    // A skip here also skips the test body, but TearDown still runs, which is why it checks for an
    // empty directory path.
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "NTFS images need root for the ntfs-3g mount";
        if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "NTFS images need FUSE (/dev/fuse)";
        if (!shell("command -v mkntfs") || !shell("command -v ntfs-3g"))
            GTEST_SKIP() << "NTFS images need Debian's ntfs-3g (mkntfs, ntfs-3g); scripts/setup installs it";
        // mkdtemp replaces the X characters in place, so this has to be a writable array.
        char pattern[] = "/tmp/varnhold-ntfs-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // Unmounting comes first, or the removal would go through the mount and delete the files
        // on the volume.
        if (mounted_) shell("umount " + quoted(dir_ / "mnt"));
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // Makes the image, fills it, returns what a walk of the mount gives; the image is unmounted.
    std::optional<FolderMap> make(const Scene& scene) {
        const fs::path image = dir_ / "volume.img", mount = dir_ / "mnt";
        fs::create_directories(mount);
        {
            std::ofstream(image).close();
            // Shifting by 20 turns megabytes into bytes. Setting the size leaves the file sparse,
            // so the image takes little space at first.
            fs::resize_file(image, static_cast<std::uintmax_t>(scene.megabytes) << 20);
        }
        if (!shell("mkntfs -F -q -f " + quoted(image))) return std::nullopt;
        if (!shell("ntfs-3g " + quoted(image) + " " + quoted(mount))) return std::nullopt;
        // Set before the fill, so that TearDown unmounts even if the fill throws.
        mounted_ = true;
        scene.fill(mount);
        FolderMap walked = walkMount(mount);
        // Stays true when the unmount fails, so TearDown tries again.
        mounted_ = !shell("umount " + quoted(mount));
        if (mounted_) ADD_FAILURE() << "umount failed";
        return walked;
    }

    fs::path dir_;
    bool mounted_ = false;
};

TEST_F(NtfsImage, EveryFolderMatchesAWalkOfTheMount) {
    const Scene scenes[] = {
        {"nested folders, long and non-ASCII names, deleted records", 64, nestedAndNames,
         [](const VolumeTree& t) {
             EXPECT_GT(t.stats.records, t.stats.recordsInUse); // the deleted ones
             ASSERT_EQ(t.rootFiles.size(), 1u);
             EXPECT_EQ(t.rootFiles[0].name, L"root file");
         }},
        {"hard links and alternate streams", 64, linksAndStreams,
         [](const VolumeTree& t) { EXPECT_EQ(t.stats.files, 3u); }},
        {"compressed and sparse files", 64, compressedAndSparse,
         [](const VolumeTree& t) {
             // Both take far less than their sizes on the volume.
             EXPECT_LT(t.root.allocated, t.root.bytes / 4);
             // The dense file alone holds 70,000 bytes, and space is given out in whole clusters,
             // so the sum has to be larger.
             EXPECT_GT(t.root.allocated, 70000u);
         }},
        {"a file whose links need an attribute list", 64, attributeListFile,
         [](const VolumeTree& t) {
             EXPECT_GE(t.stats.attributeLists, 1u);
             EXPECT_GE(t.stats.extensionRecords, 1u);
             EXPECT_EQ(t.stats.files, 1u);
         }},
        {"a fragmented table", 32, fragmentedTable,
         [](const VolumeTree& t) { EXPECT_GT(t.stats.tableRuns, 2u); }},
    };
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        const std::optional<FolderMap> walked = make(scene);
        // Leaves the test at once, so the remaining scenes are not tried either.
        if (!walked) GTEST_SKIP() << "mkntfs or the ntfs-3g mount failed here (FUSE not usable?)";
        FileSource source(dir_ / "volume.img");
        // Stays false, so the read is not asked to stop.
        const std::atomic<bool> stop{false};
        ReadError error = ReadError::None;
        const std::optional<VolumeTree> tree = readVolume(source, stop, error);
        ASSERT_TRUE(tree) << "read error " << static_cast<int>(error);
        FolderMap read;
        flatten(tree->root, "", read);
        EXPECT_EQ(read, *walked);
        scene.check(*tree);
        // Only one image is kept at a time, and the next scene starts from a new file.
        fs::remove(dir_ / "volume.img");
    }
}

} // namespace

#endif
