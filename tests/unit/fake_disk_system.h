// A fake of tools::DiskSystem for the unit and UI tests: an in-memory tree of folders and items
// with their attributes, folders that cannot be opened, a log of every enumeration and of every
// folder asked to open, and holds that keep the enumeration of chosen folders (or of every folder)
// waiting for as long as a test wants. The walker calls it from several threads, so every
// operation takes the fake's lock; the wait of a hold happens outside it.
#pragma once

#include "tools/disk_analyzer.h"
#include "tools/ntfs_reader.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testfake {

class DiskSystem : public tools::DiskSystem {
public:
    struct Item {
        std::wstring name;
        std::uint32_t attributes = 0;
        std::uint64_t bytes = 0;
    };

    // ---- The tree (paths as the analyzer joins them: "C:\a\b") ----

    // A folder, and the item for it in its parent's listing (unless it is a root such as "C:\").
    void addFolder(const std::wstring& path, std::uint32_t attributes = tools::diskAttributeDirectory) {
        std::lock_guard<std::mutex> lock(mutex_);
        folders_[path];
        addToParentLocked(path, attributes, 0);
    }
    void addFile(const std::wstring& path, std::uint64_t bytes, std::uint32_t attributes = 0x20) {
        std::lock_guard<std::mutex> lock(mutex_);
        addToParentLocked(path, attributes, bytes);
    }
    // A directory link (directory + reparse point) that leads to `target`: enumerating the link's
    // path lists what the target holds, as the file system does.
    void addFolderLink(const std::wstring& path, const std::wstring& target) {
        std::lock_guard<std::mutex> lock(mutex_);
        links_[path] = target;
        addToParentLocked(path, tools::diskAttributeDirectory | tools::diskAttributeReparsePoint, 0);
    }
    // Listing `path` fails (access denied), though its parent lists it.
    void refuse(const std::wstring& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        refused_.insert(path);
    }
    // Whether listings include "." and ".." (as FindFirstFileW does) for folders other than roots.
    void setDotEntries(bool on) {
        std::lock_guard<std::mutex> lock(mutex_);
        dots_ = on;
    }

    // ---- What was asked ----

    std::vector<std::wstring> enumerated() {
        std::lock_guard<std::mutex> lock(mutex_);
        return enumerated_;
    }
    void clearLog() {
        std::lock_guard<std::mutex> lock(mutex_);
        enumerated_.clear();
        opened_.clear();
    }
    std::vector<std::wstring> opened() {
        std::lock_guard<std::mutex> lock(mutex_);
        return opened_;
    }
    // The most threads seen enumerating at the same time.
    int mostAtOnce() {
        std::lock_guard<std::mutex> lock(mutex_);
        return mostAtOnce_;
    }

    // ---- Holds ----

    // Every enumeration waits (holdAll), or only that of `path`, until released.
    void holdAll() {
        std::lock_guard<std::mutex> lock(mutex_);
        holdAll_ = true;
    }
    void hold(const std::wstring& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        held_.insert(path);
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            holdAll_ = false;
            held_.clear();
        }
        released_.notify_all();
    }
    // Waits (about 10 s at most) until an enumeration of `path` is waiting at its hold.
    bool waitUntilHeld(const std::wstring& path) {
        std::unique_lock<std::mutex> lock(mutex_);
        return arrived_.wait_for(lock, std::chrono::seconds(10), [&] { return waiting_.count(path) > 0; });
    }
    // Each enumeration first sleeps this long (so several walkers overlap).
    void setDelay(std::chrono::microseconds delay) {
        std::lock_guard<std::mutex> lock(mutex_);
        delay_ = delay;
    }

    // ---- An independent size: plain recursion over the tree, links and refusals respected (a
    // file's path gives its own size) ----

    std::uint64_t treeBytes(const std::wstring& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        return treeBytesLocked(path);
    }

    // ---- The interface ----

    bool enumerateFolder(const std::wstring& folder,
                         const std::function<void(const tools::DiskItem&)>& visit) noexcept override {
        std::vector<Item> items;
        std::chrono::microseconds delay{};
        {
            std::unique_lock<std::mutex> lock(mutex_);
            enumerated_.push_back(folder);
            delay = delay_;
            if (holdAll_ || held_.count(folder)) {
                waiting_.insert(folder);
                arrived_.notify_all();
                released_.wait(lock, [&] { return !holdAll_ && !held_.count(folder); });
                waiting_.erase(folder);
            }
            if (refused_.count(folder)) return false;
            std::wstring real = folder;
            if (const auto link = links_.find(folder); link != links_.end()) real = link->second;
            const auto it = folders_.find(real);
            if (it == folders_.end()) return false;
            if (dots_ && folder.size() > 3) {
                items.push_back({L".", tools::diskAttributeDirectory, 0});
                items.push_back({L"..", tools::diskAttributeDirectory, 0});
            }
            items.insert(items.end(), it->second.begin(), it->second.end());
            mostAtOnce_ = std::max(mostAtOnce_, ++inside_);
        }
        if (delay.count() > 0) std::this_thread::sleep_for(delay);
        for (const Item& item : items) visit({item.name, item.attributes, item.bytes});
        std::lock_guard<std::mutex> lock(mutex_);
        --inside_;
        return true;
    }

    // The raw volume of a drive root: what `volume` hands over, or the walker's reason by default.
    std::function<std::unique_ptr<tools::ntfs::VolumeSource>(const std::wstring&, tools::DiskMethodReason&)>
        volume;
    std::unique_ptr<tools::ntfs::VolumeSource> openVolume(const std::wstring& root,
                                                          tools::DiskMethodReason& why) noexcept override {
        if (volume) return volume(root, why);
        return tools::DiskSystem::openVolume(root, why);
    }

    // The drives the system reports, as set; how many times they were asked for.
    void setDrives(std::vector<tools::DriveInfo> drives) {
        std::lock_guard<std::mutex> lock(mutex_);
        drives_ = std::move(drives);
    }
    int driveReads() {
        std::lock_guard<std::mutex> lock(mutex_);
        return driveReads_;
    }
    std::vector<tools::DriveInfo> listDrives() noexcept override {
        std::lock_guard<std::mutex> lock(mutex_);
        ++driveReads_;
        return drives_;
    }

    bool openFolder(const std::wstring& folder) noexcept override {
        std::lock_guard<std::mutex> lock(mutex_);
        opened_.push_back(folder);
        return true;
    }

private:
    std::vector<tools::DriveInfo> drives_;
    int driveReads_ = 0;
    void addToParentLocked(const std::wstring& path, std::uint32_t attributes, std::uint64_t bytes) {
        const std::size_t cut = path.rfind(L'\\');
        if (cut == std::wstring::npos || cut + 1 == path.size()) return; // a root
        const std::wstring parent = cut == 2 ? path.substr(0, 3) : path.substr(0, cut);
        folders_[parent].push_back({path.substr(cut + 1), attributes, bytes});
    }
    std::uint64_t treeBytesLocked(const std::wstring& path) {
        const auto it = folders_.find(path);
        if (it == folders_.end()) { // a file: its own size
            const std::size_t cut = path.rfind(L'\\');
            const auto parent = folders_.find(cut == 2 ? path.substr(0, 3) : path.substr(0, cut));
            if (cut == std::wstring::npos || parent == folders_.end()) return 0;
            for (const Item& item : parent->second)
                if (item.name == path.substr(cut + 1) && !(item.attributes & tools::diskAttributeDirectory))
                    return item.bytes;
            return 0;
        }
        if (refused_.count(path)) return 0;
        std::uint64_t total = 0;
        for (const Item& item : it->second) {
            if (item.attributes & tools::diskAttributeReparsePoint) continue;
            const std::wstring child = tools::joinPath(path, item.name);
            if (item.attributes & tools::diskAttributeDirectory)
                total += treeBytesLocked(child);
            else
                total += item.bytes;
        }
        return total;
    }

    std::mutex mutex_;
    std::condition_variable released_;
    std::condition_variable arrived_;
    std::map<std::wstring, std::vector<Item>> folders_;
    std::map<std::wstring, std::wstring> links_;
    std::set<std::wstring> refused_;
    std::set<std::wstring> held_;
    std::set<std::wstring> waiting_;
    bool holdAll_ = false;
    bool dots_ = true;
    std::chrono::microseconds delay_{};
    std::vector<std::wstring> enumerated_;
    std::vector<std::wstring> opened_;
    int inside_ = 0;
    int mostAtOnce_ = 0;
};

// Ticks the model until its scan is folded in (a wall-clock guard of about 10 s).
inline bool settle(tools::DiskModel& model) {
    for (int i = 0; i < 10000; ++i) {
        if (model.tick()) return true;
        if (!model.diskScanRunning()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

} // namespace testfake
