/*
 * Measures how much space the folders below a path take and keeps the state of the view that shows
 * it. runDiskScan yields the rows of one folder: a drive root is tried through its NTFS file table
 * first, otherwise the folder is enumerated and TreeWalk measures its subfolders on several
 * threads. The folder tree then goes into a FolderSizeCache, from which keptEntries can show rows
 * while a newer scan runs. DiskModel runs scans, drive listings and treemap layouts as jobs, and
 * its tick has to be called repeatedly, because finished results are taken over there. During a
 * scan the job holds the cache and the model has none.
 */
#include "tools/disk_analyzer.h"

#include "support/ascii.h"
#include "support/utf16.h"
#include "support/utf8.h"
#include "tools/ntfs_reader.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

namespace tools {
namespace {

// A file name as UTF-8: UTF-16 units where wchar_t is 16-bit (a lone surrogate becomes U+FFFD),
// code points where it is 32-bit.
std::string utf8Of(std::wstring_view name) {
    return utf16::toUtf8(name);
}

// ---- The walker pool ----

// The threads that help the walks. A thread that has helped one walk waits here for the next, so
// a scan hands its pieces over instead of starting threads. The pool grows while every thread of
// it is busy and is never torn down: a walk that the exit abandons may still use it.
class WalkerPool {
public:
    // Hands `piece` to an idle thread, or to a new one; false when no thread can be started.
    // `done` runs on that thread once it is back among the idle ones, so a walk that waits for it
    // finds the thread free for its next pieces.
    bool hand(std::function<void()> piece, std::function<void()> done) noexcept {
        try {
            std::lock_guard<std::mutex> lock(mutex_);
            pieces_.push_back({std::move(piece), std::move(done)});
            // After a successful call idle_ is at least the number of queued pieces, so each piece
            // has a thread coming for it. With one idle thread and one piece already waiting, the
            // second piece makes this 1 < 2 and a thread is started.
            if (idle_ < static_cast<int>(pieces_.size())) {
                try {
                    // The new thread blocks on mutex_ in serve until this call lets go of it, so
                    // it sees the queue and the counts only once both are updated.
                    std::thread([this] { serve(); }).detach();
                    ++started_;
                    ++idle_;
                } catch (...) {
                    if (idle_ < static_cast<int>(pieces_.size())) {
                        // The piece just queued is taken back, so a false return means that
                        // neither its work nor its done will run and the caller must not wait for
                        // it.
                        pieces_.pop_back();
                        return false;
                    }
                }
            }
        } catch (...) {
            return false;
        }
        // A thread that is counted idle but has not reached its wait yet misses this signal
        // without harm: it checks the queue under the lock before it sleeps.
        ready_.notify_one();
        return true;
    }

    int started() noexcept {
        std::lock_guard<std::mutex> lock(mutex_);
        return started_;
    }

private:
    struct Piece {
        std::function<void()> work;
        std::function<void()> done;
    };

    // The endless loop of one pool thread. The lock is held at the top of each round and released
    // around both callbacks, so pieces run side by side and a callback may itself use the pool.
    void serve() noexcept {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            ready_.wait(lock, [this] { return !pieces_.empty(); });
            Piece piece = std::move(pieces_.front());
            pieces_.pop_front();
            // Falls together with the queue length, which keeps the relation that hand relies on.
            --idle_;
            lock.unlock();
            try {
                piece.work();
            } catch (...) {}
            lock.lock();
            // Counted idle before done is called: done lets the waiting walk return, and its
            // caller may hand out new pieces at once. Raised later, the count would make hand
            // start a thread that is not needed.
            ++idle_;
            lock.unlock();
            try {
                piece.done();
            } catch (...) {}
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Piece> pieces_;
    int idle_ = 0; // threads not running a piece, counting those not yet started waiting
    int started_ = 0;
};

WalkerPool& walkerPool() noexcept {
    // Detached threads may still be waiting on the pool's mutex and condition variable while the
    // process ends, so the pool is allocated and not destroyed.
    static WalkerPool* pool = new WalkerPool; // outlives every walk, see above
    return *pool;
}

// ---- The parallel walk ----

// Every folder of the trees being measured is one task; a worker enumerates it, keeps the size of
// its files and hands its subfolders back as new tasks. Each node is written by the one worker
// that enumerates it, and its children are set once, before they become tasks, so the pointers
// of the tasks stay valid. The totals are summed once every worker has ended.
class TreeWalk {
public:
    // `system`, `stop` and `types` are held by reference or pointer and must outlive the walk;
    // `finished` is copied, so a temporary will do. `finished` may be empty, and with null `types`
    // no file types are summed.
    TreeWalk(DiskSystem& system, const std::atomic<bool>& stop, const std::function<void()>& finished,
             ExtensionTotals* types = nullptr)
        : system_(system), stop_(stop), finished_(finished), types_(types) {}

    // Adds one tree to measure. To be called before run, as it changes the tasks and counters
    // without the lock. The counter starts at 1 for the tree's own top folder, and `node` must
    // stay at its address until run returns.
    void add(FolderNode* node, std::wstring path) {
        const int tree = static_cast<int>(outstanding_.size());
        outstanding_.push_back(std::make_unique<std::atomic<int>>(1));
        tasks_.push_back({node, std::move(path), tree});
    }

    // Works on the calling thread and on up to threads - 1 helpers of the walker pool; returns
    // once every helper has left the walk.
    void run(int threads) {
        // The calling thread is one of the workers, and there are at most as many workers as
        // trees: 8 threads and 3 trees give min(8, 3) - 1 = 2 helpers. A walk of a single tree
        // therefore runs on the calling thread alone.
        const int wanted =
            std::min<int>(threads, static_cast<int>(std::max<std::size_t>(tasks_.size(), 1))) - 1;
        int handed = 0;
        for (int i = 0; i < wanted; ++i) {
            if (!walkerPool().hand([this] { work(); },
                                   [this] {
                                       // The signal is given under the lock because the walk is a
                                       // local variable of its caller: once the lock is free, run
                                       // may return and the condition variable may be gone.
                                       std::lock_guard<std::mutex> lock(mutex_);
                                       ++helpersDone_;
                                       helperLeft_.notify_all();
                                   }))
                break; // fewer helpers
            ++handed;
        }
        work();
        // Helpers hold pointers to this walk, so run may not return before each of those handed
        // out has reported back. Only the pieces that hand accepted are counted; a refused one
        // would never report.
        std::unique_lock<std::mutex> lock(mutex_);
        helperLeft_.wait(lock, [&] { return helpersDone_ == handed; });
    }

private:
    struct Task {
        FolderNode* node = nullptr;
        std::wstring path;
        int tree = 0; // which of the measured subfolders this folder lies in
    };

    // One worker's loop: take a folder, enumerate it without the lock, publish its subfolders,
    // repeat. It ends when no folder is left and no worker is busy, or when stop is set. Stop is
    // looked at between folders, so a folder already being enumerated is finished first.
    void work() noexcept {
        std::vector<std::wstring> subfolders;
        // Each thread sums the types it sees and hands them over once, when it leaves.
        ExtensionTotals types;
        // Merges on each way out of work. It is declared after `types` and so destroyed before it,
        // and a helper reports back only after work has returned, so the totals are complete when
        // run returns.
        struct HandOver {
            TreeWalk& walk;
            ExtensionTotals& types;
            ~HandOver() {
                if (!walk.types_) return;
                try {
                    std::lock_guard<std::mutex> lock(walk.mutex_);
                    walk.types_->merge(types);
                } catch (...) {}
            }
        } handOver{*this, types};
        const bool wantTypes = types_ != nullptr;
        for (;;) {
            Task task;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ++waiting_;
                // An empty stack alone does not end the walk, since a busy worker may still add
                // subfolders. Only with busy_ at 0 can no more come.
                wake_.wait(lock, [this] { return !tasks_.empty() || busy_ == 0 || stopped(); });
                --waiting_;
                if (tasks_.empty() || stopped()) {
                    // Wakes the workers still asleep so that they leave too. Setting the stop flag
                    // signals nobody, so after a stop the first worker to leave passes it on.
                    wake_.notify_all();
                    return;
                }
                // Taking the task and raising busy_ happen under one lock; between the two,
                // another worker could see an empty stack with nobody busy and leave too early.
                task = std::move(tasks_.back());
                tasks_.pop_back();
                ++busy_;
            }
            std::uint64_t own = 0;
            std::uint64_t ownFiles = 0;
            subfolders.clear();
            try {
                system_.enumerateFolder(task.path, [&](const DiskItem& item) {
                    switch (classifyDiskItem(item)) {
                    case DiskItemKind::Folder:
                        subfolders.emplace_back(item.name);
                        break;
                    case DiskItemKind::File:
                        own += item.bytes;
                        ++ownFiles;
                        if (wantTypes) types.add(item.name, item.bytes);
                        break;
                    case DiskItemKind::Skipped:
                        break;
                    }
                });
            } catch (...) {
                subfolders.clear(); // out of memory: this folder counts what it had
            }
            FolderNode& node = *task.node;
            // Only the folder's own files for now; sumTotals adds what lies below once the walk is
            // over.
            node.bytes = own;
            node.files = ownFiles;
            std::vector<Task> found;
            try {
                // Resized once to the final count before addresses are taken, because growing the
                // vector later would leave the tasks pointing at freed nodes.
                node.children.resize(subfolders.size());
                found.reserve(subfolders.size());
                for (std::size_t i = 0; i < subfolders.size(); ++i) {
                    node.children[i].name = std::move(subfolders[i]);
                    found.push_back(
                        {&node.children[i], joinPath(task.path, node.children[i].name), task.tree});
                }
            } catch (...) {
                // The tasks in `found` point into `children`, so both are dropped together; the
                // folder then counts its own files only.
                node.children.clear();
                found.clear();
            }
            std::atomic<int>& left = *outstanding_[static_cast<std::size_t>(task.tree)];
            // The subfolders are added before this folder is taken off below and before other
            // workers can see them, so the counter cannot touch 0 early. A folder with 3
            // subfolders takes its tree from 1 to 4 and then to 3.
            left.fetch_add(static_cast<int>(found.size()), std::memory_order_relaxed);
            bool wakeAll = false;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                for (Task& t : found) tasks_.push_back(std::move(t));
                --busy_;
                // Sleepers are woken for two reasons: the walk is over and they should leave, or
                // there are new folders for them. When nobody waits, new folders need no signal.
                wakeAll = (busy_ == 0 && tasks_.empty()) || (waiting_ > 0 && !found.empty());
            }
            if (wakeAll) wake_.notify_all();
            // The worker that brings the counter to 0 reports the tree, once. The call is made
            // outside the lock and can overlap with the report of another tree, so `finished` has
            // to be thread-safe. A tree cut short by stop is not reported.
            if (left.fetch_sub(1, std::memory_order_acq_rel) == 1 && finished_) {
                try {
                    finished_();
                } catch (...) {}
            }
        }
    }

    bool stopped() const noexcept { return stop_.load(std::memory_order_relaxed); }

    DiskSystem& system_;
    const std::atomic<bool>& stop_;
    const std::function<void()> finished_;
    ExtensionTotals* types_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable helperLeft_;
    int helpersDone_ = 0;
    std::vector<Task> tasks_; // a stack: the newest folder first, so a tree is walked depth first
    int busy_ = 0;
    int waiting_ = 0;
    std::vector<std::unique_ptr<std::atomic<int>>> outstanding_; // folders of each tree not yet enumerated
};

// Turns the sizes of each folder's own files into the totals over everything below it.
void sumTotals(FolderNode& root) {
    struct Frame {
        FolderNode* node;
        std::size_t next;
    };
    std::vector<Frame> stack{{&root, 0}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next < top.node->children.size()) {
            // The child's address and the raised index are settled before push_back, which may
            // move the frames and leave `top` dangling.
            FolderNode* child = &top.node->children[top.next++];
            stack.push_back({child, 0});
            continue;
        }
        FolderNode* done = top.node;
        stack.pop_back();
        if (!stack.empty()) {
            stack.back().node->bytes += done->bytes;
            stack.back().node->files += done->files;
        }
    }
}

// Counts the root too, so a folder without subfolders gives 1.
std::size_t countFolders(const FolderNode& root) {
    std::size_t n = 0;
    std::vector<const FolderNode*> stack{&root};
    while (!stack.empty()) {
        const FolderNode* node = stack.back();
        stack.pop_back();
        ++n;
        for (const FolderNode& child : node->children) stack.push_back(&child);
    }
    return n;
}

} // namespace

// ---- Path rules ----

std::wstring trimTrailingBackslashes(std::wstring path) {
    while (path.size() > 3 && path.back() == L'\\') path.pop_back();
    return path;
}

// C:\Users\Public gives C:\Users. For C:\Users the last backslash is at index 2, the cut leaves C:
// and the backslash is put back, giving C:\. A root comes out as itself, so going up repeatedly
// ends there.
std::wstring parentFolder(std::wstring path) {
    path = trimTrailingBackslashes(std::move(path));
    const std::size_t last = path.rfind(L'\\');
    if (last != std::wstring::npos && last >= 2)
        path.resize(last);
    else if (path.size() > 3)
        path.resize(3);
    if (path.size() == 2) path += L'\\';
    return path;
}

bool canGoUp(const std::wstring& path) noexcept {
    return path.size() >= 4;
}

std::wstring joinPath(const std::wstring& folder, std::wstring_view name) {
    std::wstring out;
    out.reserve(folder.size() + 1 + name.size());
    out = folder;
    if (out.empty() || out.back() != L'\\') out += L'\\';
    out += name;
    return out;
}

std::string diskTextUtf8(std::wstring_view text) {
    return utf8Of(text);
}

std::wstring folderToOpen(const diskscan::Entry& entry) {
    if (entry.isFolder) return entry.fullPath;
    return parentFolder(entry.fullPath);
}

bool isDriveRoot(const std::wstring& path) noexcept {
    return path.size() == 3 &&
           ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
           path[1] == L':' && path[2] == L'\\';
}

std::unique_ptr<ntfs::VolumeSource> DiskSystem::openVolume(const std::wstring&,
                                                           DiskMethodReason& why) noexcept {
    // A system that does not override this has no file table to offer, and a null source makes
    // runDiskScan walk the folders instead.
    why = DiskMethodReason::NotNtfs;
    return nullptr;
}

std::vector<DriveInfo> DiskSystem::listDrives() noexcept {
    return {};
}

// Letters are upper-cased first, so that d and D count as one drive. The sort then puts C in front
// and brings equal letters together, which std::unique needs; being stable, it keeps the first of
// them. The letters d, C, D, a come out as C, A, D.
std::vector<DriveInfo> orderDrives(std::vector<DriveInfo> drives) {
    for (DriveInfo& d : drives)
        if (d.letter >= L'a' && d.letter <= L'z') d.letter = static_cast<wchar_t>(d.letter - L'a' + L'A');
    const auto key = [](const DriveInfo& d) { return d.letter == L'C' ? 0 : static_cast<int>(d.letter); };
    std::stable_sort(drives.begin(), drives.end(),
                     [&](const DriveInfo& a, const DriveInfo& b) { return key(a) < key(b); });
    drives.erase(std::unique(drives.begin(), drives.end(),
                             [](const DriveInfo& a, const DriveInfo& b) { return a.letter == b.letter; }),
                 drives.end());
    return drives;
}

std::wstring driveRoot(const DriveInfo& drive) {
    return std::wstring{drive.letter, L':', L'\\'};
}

DiskItemKind classifyDiskItem(const DiskItem& item) noexcept {
    if (item.name.empty() || item.name == L"." || item.name == L"..") return DiskItemKind::Skipped;
    // Tested before the directory bit, since junctions and directory links carry both. Following
    // them could count a folder twice or lead the walk round in a circle.
    if (item.attributes & diskAttributeReparsePoint) return DiskItemKind::Skipped;
    return (item.attributes & diskAttributeDirectory) ? DiskItemKind::Folder : DiskItemKind::File;
}

// ---- The cache ----

FolderNode* FolderSizeCache::find(const std::wstring& path) noexcept {
    // Compares names without regard to ASCII case. The returned pointer leads into the kept tree
    // and is good only until that tree is changed or replaced. Null means that the path lies
    // outside the kept root or names a folder that is not in it.
    if (!root_) return nullptr;
    const std::wstring p = trimTrailingBackslashes(path);
    if (p.size() < rootPath_.size() ||
        !ascii::equalNoCase(std::wstring_view(p).substr(0, rootPath_.size()), rootPath_))
        return nullptr;
    std::size_t pos = rootPath_.size();
    FolderNode* node = &*root_;
    if (pos == p.size()) return node;
    if (rootPath_.back() != L'\\') {
        if (p[pos] != L'\\') return nullptr;
        ++pos;
    }
    // One name a round. For C:\a\b below C:\, pos goes 3, 5, 7; the last is past the length of 6
    // and ends the loop. An empty name, from a doubled backslash, finds nothing.
    while (pos <= p.size()) {
        std::size_t next = p.find(L'\\', pos);
        if (next == std::wstring::npos) next = p.size();
        const std::wstring_view name = std::wstring_view(p).substr(pos, next - pos);
        if (name.empty()) return nullptr;
        FolderNode* child = nullptr;
        for (FolderNode& c : node->children)
            if (ascii::equalNoCase(c.name, name)) {
                child = &c;
                break;
            }
        if (!child) return nullptr;
        node = child;
        pos = next + 1;
    }
    return node;
}

// A folder inside the kept tree is replaced in place and the sizes above it are corrected. Any
// other path, even the parent of the kept root, replaces the whole tree, so one tree is kept at a
// time.
void FolderSizeCache::store(const std::wstring& path, FolderNode node) {
    const std::wstring p = trimTrailingBackslashes(path);
    if (FolderNode* old = find(p)) {
        // The folders above it, from the root down, get the difference.
        const std::int64_t delta =
            static_cast<std::int64_t>(node.bytes) - static_cast<std::int64_t>(old->bytes);
        std::wstring walked = rootPath_;
        FolderNode* above = &*root_;
        while (above != old) {
            // The difference is signed because a folder may have shrunk: from 5 to 3 GiB, each
            // folder above loses 2 GiB. For the kept root itself the loop does not run.
            above->bytes = static_cast<std::uint64_t>(static_cast<std::int64_t>(above->bytes) + delta);
            const std::size_t start = walked.size() + (walked.back() == L'\\' ? 0 : 1);
            std::size_t end = p.find(L'\\', start);
            if (end == std::wstring::npos) end = p.size();
            walked = p.substr(0, end);
            FolderNode* next = nullptr;
            for (FolderNode& c : above->children)
                if (ascii::equalNoCase(c.name, std::wstring_view(p).substr(start, end - start))) {
                    next = &c;
                    break;
                }
            if (!next) break; // cannot happen: find walked the same names
            above = next;
        }
        // runDiskScan hands over a node without a name, and find goes by the names, so the old
        // name has to be carried over.
        node.name = std::move(old->name);
        *old = std::move(node);
        return;
    }
    rootPath_ = p;
    root_ = std::move(node);
}

std::size_t FolderSizeCache::folderCount() const noexcept {
    return root_ ? countFolders(*root_) : 0;
}

// ---- Measuring ----

int diskWalkerThreadsStarted() noexcept {
    return walkerPool().started();
}

// The key is what follows the last dot, in lower case: a.tar.GZ counts as gz and .gitignore as
// gitignore. Names without a dot or ending in one share the empty key.
void ExtensionTotals::add(std::wstring_view name, std::uint64_t bytes) {
    const std::size_t dot = name.rfind(L'.');
    std::wstring key;
    if (dot != std::wstring_view::npos && dot + 1 < name.size()) key = ascii::lowered(name.substr(dot + 1));
    Sum& sum = byExtension[key];
    sum.bytes += bytes;
    ++sum.files;
}

// Takes no lock itself; the workers of a walk call it under the walk's mutex.
void ExtensionTotals::merge(const ExtensionTotals& other) {
    for (const auto& [key, sum] : other.byExtension) {
        Sum& mine = byExtension[key];
        mine.bytes += sum.bytes;
        mine.files += sum.files;
    }
}

std::vector<diskscan::TypeTotal> ExtensionTotals::largest(std::size_t count) const {
    std::vector<diskscan::TypeTotal> all;
    all.reserve(byExtension.size());
    for (const auto& [key, sum] : byExtension) all.push_back({utf8Of(key), sum.bytes, sum.files});
    // Ties in size fall back to the file count and then the extension, so the order does not
    // depend on how the map is iterated.
    const auto before = [](const diskscan::TypeTotal& a, const diskscan::TypeTotal& b) {
        if (a.bytes != b.bytes) return a.bytes > b.bytes;
        if (a.files != b.files) return a.files > b.files;
        return a.extension < b.extension;
    };
    // Only the leading `count` types need to be in order, so the rest is left unsorted and cut
    // off.
    if (all.size() > count) {
        std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count), all.end(), before);
        all.resize(count);
    } else {
        std::sort(all.begin(), all.end(), before);
    }
    return all;
}

int diskWalkerThreads() noexcept {
    const unsigned n = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the number is unknown, which becomes 2 here; 4 stays
    // 4 and 16 becomes 8.
    return static_cast<int>(std::clamp(n, 2u, 8u));
}

// Measures the named subfolders together and returns their trees in the order of `names`, which
// runDiskScan uses to put them back in place. After a stop the trees hold what was counted until
// then.
std::vector<FolderNode> measureSubfolders(DiskSystem& system, const std::wstring& folder,
                                          const std::vector<std::wstring>& names, int threads,
                                          const std::atomic<bool>& stop,
                                          const std::function<void()>& finished, ExtensionTotals* types) {
    // Full size from the start, because the walk keeps pointers to the elements.
    std::vector<FolderNode> nodes(names.size());
    TreeWalk walk(system, stop, finished, types);
    for (std::size_t i = 0; i < names.size(); ++i) {
        nodes[i].name = names[i];
        walk.add(&nodes[i], joinPath(folder, names[i]));
    }
    walk.run(std::max(1, threads));
    for (FolderNode& node : nodes) sumTotals(node);
    return nodes;
}

// The total below `path` in MiB, without progress, types or a way to stop it. An exception gives
// 0, the same as an empty folder.
double folderSizeMb(DiskSystem& system, const std::wstring& path) {
    try {
        const std::atomic<bool> stop{false};
        FolderNode node;
        TreeWalk walk(system, stop, {});
        walk.add(&node, trimTrailingBackslashes(path));
        walk.run(diskWalkerThreads());
        sumTotals(node);
        return static_cast<double>(node.bytes) / bytesPerMiB;
    } catch (...) {
        return 0;
    }
}

namespace {

bool largerFirst(const diskscan::Entry& a, const diskscan::Entry& b) {
    return a.bytes > b.bytes;
}

// The scan of a drive root from its file table; false (nothing changed but `why`) when the table
// cannot be read.
bool scanFromTable(DiskSystem& system, diskscan::Result& result, FolderSizeCache& cache,
                   DiskScanProgress& progress, const std::atomic<bool>& stop) {
    const std::wstring& folder = result.path;
    std::unique_ptr<ntfs::VolumeSource> source = system.openVolume(folder, result.why);
    if (!source) return false;
    ntfs::ReadError error = ntfs::ReadError::None;
    std::optional<ntfs::VolumeTree> tree = ntfs::readVolume(*source, stop, error);
    // The tree holds its own data, so the volume is released before the rows are built.
    source.reset();
    if (!tree) {
        // A volume whose boot sector is not an NTFS one (a system that calls every drive NTFS)
        // says so; anything else is a table that could not be read.
        result.why =
            error == ntfs::ReadError::NotNtfs ? DiskMethodReason::NotNtfs : DiskMethodReason::TableError;
        return false;
    }
    std::vector<diskscan::Entry> entries;
    entries.reserve(tree->root.children.size() + tree->rootFiles.size());
    for (const FolderNode& node : tree->root.children)
        entries.push_back({joinPath(folder, node.name), utf8Of(node.name),
                           static_cast<double>(node.bytes) / bytesPerMiB, true, node.bytes});
    for (const ntfs::RootFile& file : tree->rootFiles)
        entries.push_back({joinPath(folder, file.name), utf8Of(file.name),
                           static_cast<double>(file.bytes) / bytesPerMiB, false, file.bytes});
    // Sorted before it is cut, so the rows beyond diskEntryCap that drop out are the smallest. The
    // cache still gets the whole tree.
    std::stable_sort(entries.begin(), entries.end(), largerFirst);
    if (entries.size() > diskEntryCap) entries.resize(diskEntryCap);
    result.entries = std::move(entries);
    result.method = DiskMethod::FileTable;
    result.why = DiskMethodReason::TableRead;
    // Comes after the rows are built, as it moves the tree away that they are read from.
    cache.store(folder, std::move(tree->root));
    progress.total.store(1);
    progress.done.store(1);
    return true;
}

} // namespace

diskscan::Result runDiskScan(DiskSystem& system, const std::wstring& path, FolderSizeCache& cache,
                             bool reuseSizes, DiskScanProgress& progress, const std::atomic<bool>& stop,
                             int threads, bool walkOnly) {
    diskscan::Result result;
    result.path = trimTrailingBackslashes(path);
    const std::wstring& folder = result.path;
    // `why` records the reason for walking. When the table fails, scanFromTable has set it and
    // control goes on to the walk below; when it succeeds, the scan is complete without type
    // totals.
    if (!isDriveRoot(folder)) {
        result.why = DiskMethodReason::NotARoot;
    } else if (walkOnly) {
        result.why = DiskMethodReason::WalkAsked;
    } else if (scanFromTable(system, result, cache, progress, stop)) {
        return result;
    }

    std::vector<std::wstring> subfolders;
    std::vector<diskscan::Entry> files;
    ExtensionTotals types;
    // The folder's own files are listed and typed here, since the walk starts at the subfolders
    // and does not see them.
    const bool opened = system.enumerateFolder(folder, [&](const DiskItem& item) {
        switch (classifyDiskItem(item)) {
        case DiskItemKind::Folder:
            subfolders.emplace_back(item.name);
            break;
        case DiskItemKind::File:
            files.push_back({joinPath(folder, item.name), utf8Of(item.name),
                             static_cast<double>(item.bytes) / bytesPerMiB, false, item.bytes});
            types.add(item.name, item.bytes);
            break;
        case DiskItemKind::Skipped:
            break;
        }
    });
    // At least 1, so a folder without subfolders reads as 0 of 1 until its result is taken.
    progress.total.store(std::max(1, static_cast<int>(subfolders.size())));
    progress.done.store(0);

    // The subfolders whose sizes are kept, then the others measured together.
    std::vector<FolderNode> nodes(subfolders.size());
    std::vector<std::size_t> toMeasure;
    FolderNode* kept = reuseSizes ? cache.find(folder) : nullptr;
    std::unordered_map<std::wstring, FolderNode*> keptChildren;
    // Keyed by lower-cased name, so each subfolder is one lookup instead of a search through all
    // kept children.
    if (kept)
        for (FolderNode& child : kept->children) keptChildren.emplace(ascii::lowered(child.name), &child);
    for (std::size_t i = 0; i < subfolders.size(); ++i) {
        FolderNode* hit = nullptr;
        if (kept) {
            const auto it = keptChildren.find(ascii::lowered(subfolders[i]));
            if (it != keptChildren.end()) hit = it->second;
        } else if (reuseSizes) {
            hit = cache.find(joinPath(folder, subfolders[i])); // the folder kept last lies just below
        }
        if (hit) {
            // Moved, not copied, so the cache has gaps from here until the store or the reset at
            // the end. The name is set again because the kept root may have none and the disk's
            // spelling may have changed.
            nodes[i] = std::move(*hit);
            nodes[i].name = subfolders[i];
            progress.done.fetch_add(1);
        } else {
            toMeasure.push_back(i);
        }
    }
    if (!toMeasure.empty()) {
        std::vector<std::wstring> names;
        names.reserve(toMeasure.size());
        for (std::size_t i : toMeasure) names.push_back(subfolders[i]);
        std::vector<FolderNode> measured = measureSubfolders(
            system, folder, names, threads, stop, [&progress] { progress.done.fetch_add(1); }, &types);
        // toMeasure[k] is the position of the k-th measured subfolder, so the results land next to
        // the reused ones in the order of enumeration.
        for (std::size_t k = 0; k < toMeasure.size(); ++k) nodes[toMeasure[k]] = std::move(measured[k]);
    }

    std::vector<diskscan::Entry> entries;
    entries.reserve(nodes.size() + files.size());
    FolderNode self;
    for (FolderNode& node : nodes) {
        entries.push_back({joinPath(folder, node.name), utf8Of(node.name),
                           static_cast<double>(node.bytes) / bytesPerMiB, true, node.bytes});
        self.bytes += node.bytes;
        self.files += node.files;
    }
    for (diskscan::Entry& file : files) {
        self.bytes += file.bytes;
        ++self.files;
        entries.push_back(std::move(file));
    }
    // Stable, and folders were added before files, so at equal size a folder comes first.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const diskscan::Entry& a, const diskscan::Entry& b) { return a.bytes > b.bytes; });
    if (entries.size() > diskEntryCap) entries.resize(diskEntryCap);
    result.entries = std::move(entries);
    // The cache keeps no types. When each subfolder came from it, the totals would cover only the
    // folder's own files, so they are left out.
    if (!toMeasure.empty() || subfolders.empty()) {
        result.types = types.largest(diskTypeCount);
        // Sums over all types seen, not just the listed ones, so the part missing from the list
        // can be worked out.
        for (const auto& [key, sum] : types.byExtension) result.typedBytes += sum.bytes;
    }

    if (stop.load()) {
        cache = FolderSizeCache{}; // sizes taken out of it or cut short: keep nothing
    } else if (opened) {
        // Last use of the nodes: the rows above were built from them. A folder that could not be
        // opened is not stored, so it does not replace what is kept.
        self.children = std::move(nodes);
        cache.store(folder, std::move(self));
    }
    return result;
}

// Rows from the kept sizes without touching the disk. They are folders only, as the cache holds no
// single files; an unknown folder gives no rows.
std::vector<diskscan::Entry> keptEntries(FolderSizeCache& cache, const std::wstring& path) {
    std::vector<diskscan::Entry> entries;
    const std::wstring folder = trimTrailingBackslashes(path);
    const FolderNode* node = cache.find(folder);
    if (!node) return entries;
    entries.reserve(node->children.size());
    for (const FolderNode& child : node->children)
        entries.push_back({joinPath(folder, child.name), utf8Of(child.name),
                           static_cast<double>(child.bytes) / bytesPerMiB, true, child.bytes});
    std::stable_sort(entries.begin(), entries.end(),
                     [](const diskscan::Entry& a, const diskscan::Entry& b) { return a.bytes > b.bytes; });
    if (entries.size() > diskEntryCap) entries.resize(diskEntryCap);
    return entries;
}

// ---- The model ----

namespace {

// One treemap input per row: its size, a file's type group, a folder's kept subfolder sizes.
std::vector<treemap::Input> treemapInputsOf(const std::vector<diskscan::Entry>& entries,
                                            FolderSizeCache* cache) {
    // The inputs stay in step with the rows: one each, in the same order. Without a cache a folder
    // simply has no inner sizes.
    std::vector<treemap::Input> inputs;
    inputs.reserve(entries.size());
    for (const diskscan::Entry& entry : entries) {
        treemap::Input input;
        input.bytes = entry.bytes;
        input.isFolder = entry.isFolder;
        input.group = entry.isFolder ? treemap::TypeGroup::Folder : treemap::groupOfName(entry.name);
        if (entry.isFolder && cache)
            if (const FolderNode* node = cache->find(entry.fullPath))
                for (const FolderNode& child : node->children) input.inner.push_back(child.bytes);
        inputs.push_back(std::move(input));
    }
    return inputs;
}

} // namespace

DiskModel::DiskModel(DiskSystem& system, jobs::JobService& jobs) noexcept : system_(system), jobs_(jobs) {}

bool DiskModel::startDiskScan(const std::wstring& path, bool reuseSizes) noexcept {
    // One scan at a time: the cache and the progress counters are shared with the job and not
    // meant for two.
    if (job_.valid()) return false;
    std::shared_ptr<FolderSizeCache> cache = cache_ ? cache_ : std::make_shared<FolderSizeCache>();
    try {
        progress_->done.store(0);
        progress_->total.store(1);
        DiskSystem* system = &system_;
        std::shared_ptr<DiskScanProgress> progress = progress_;
        std::wstring target = path;
        cache_.reset(); // the job holds it until its result is taken
        job_ = jobs_.start<ScanOutcome>(
            [system, target, cache, progress, reuseSizes](const jobs::StopToken& stop) {
                ScanOutcome out;
                out.cache = cache;
                try {
                    out.result = runDiskScan(*system, target, *cache, reuseSizes, *progress, stop.flag());
                } catch (...) {
                    *cache = FolderSizeCache{};
                    // The exception may have come after nodes were moved out of the cache, so it
                    // is emptied. The result keeps the path but has no rows.
                    out.result = diskscan::Result{trimTrailingBackslashes(target), {}};
                }
                return out;
            });
    } catch (...) {
        // The job did not start, so the model takes back the cache it gave away above.
        cache_ = cache;
        return false;
    }
    return true;
}

// False until the job is done. Then the cache returns to the model; a job without an outcome gives
// an empty result, whose empty path tells tick to leave the current path alone.
bool DiskModel::pollDiskScan(diskscan::Result& result) noexcept {
    if (!job_.ready()) return false;
    std::optional<ScanOutcome> out = job_.take();
    try {
        cache_ = out && out->cache ? std::move(out->cache) : std::make_shared<FolderSizeCache>();
    } catch (...) {
        cache_.reset(); // the next scan makes one
    }
    if (out)
        result = std::move(out->result);
    else
        result = diskscan::Result{};
    return true;
}

// The share of measured subfolders, each counting the same whatever its size.
float DiskModel::diskScanProgress() const noexcept {
    const int total = progress_->total.load();
    if (total <= 0) return 0.0f;
    return static_cast<float>(progress_->done.load()) / static_cast<float>(total);
}

void DiskModel::scan() noexcept {
    scannedOnce_ = true;
    startDiskScan(currentPath_, false);
}

// `target` is a copy on purpose: enter passes a path that lives in entries_, which is replaced
// here.
bool DiskModel::stepTo(std::wstring target) {
    // The kept rows are taken before the scan starts: the job holds the cache until it is back.
    std::vector<diskscan::Entry> kept;
    std::vector<treemap::Input> keptInputs;
    if (cache_) {
        kept = keptEntries(*cache_, target);
        keptInputs = treemapInputsOf(kept, cache_.get());
    }
    // Measured anew: the kept sizes may predate changes on the disk.
    if (!startDiskScan(target, false)) return false;
    // The model changes only once the scan has started, so a refusal leaves the view as it was.
    // updating_ says that the rows shown are kept ones waiting for the new result.
    updating_ = !kept.empty();
    entries_ = std::move(kept);
    types_.clear();
    typedBytes_ = 0;
    treemapInputs_ = std::move(keptInputs);
    // A new row number makes the present treemap count as outdated; it must go up whenever the
    // rows change.
    ++rows_;
    setCurrentPath(std::move(target));
    return true;
}

bool DiskModel::up() noexcept {
    if (!upEnabled()) return false;
    try {
        return stepTo(parentFolder(currentPath_));
    } catch (...) {
        return false;
    }
}

bool DiskModel::enter(std::size_t index) noexcept {
    if (diskScanRunning() || index >= entries_.size() || !entries_[index].isFolder) return false;
    try {
        return stepTo(entries_[index].fullPath);
    } catch (...) {
        return false;
    }
}

bool DiskModel::open(std::size_t index) noexcept {
    // True means only that the job was started, not that the folder opened. For a file row it is
    // the folder holding the file.
    if (index >= entries_.size()) return false;
    try {
        DiskSystem* system = &system_;
        std::wstring folder = folderToOpen(entries_[index]);
        // Nobody waits for it: the shell shows the folder or not.
        jobs_.start<bool>([system, folder](const jobs::StopToken&) { return system->openFolder(folder); });
        return true;
    } catch (...) {
        return false;
    }
}

void DiskModel::refreshDrives() noexcept {
    // While a listing is on its way another is not started; if starting fails, the present list
    // stays.
    if (drivesJob_.valid()) return;
    try {
        DiskSystem* system = &system_;
        drivesJob_ = jobs_.start<std::vector<DriveInfo>>(
            [system](const jobs::StopToken&) { return orderDrives(system->listDrives()); });
    } catch (...) {}
}

bool DiskModel::pickDrive(std::size_t index) noexcept {
    if (diskScanRunning() || index >= drives_.size()) return false;
    try {
        // Set first because it can throw, in which case the old rows still stand. Picking a drive
        // only empties the view; it starts no scan.
        setCurrentPath(driveRoot(drives_[index]));
        entries_.clear();
        types_.clear();
        typedBytes_ = 0;
        treemapInputs_.clear();
        ++rows_;
        updating_ = false;
        return true;
    } catch (...) {
        return false;
    }
}

// Takes over what the jobs have finished, without waiting. True only when a scan has come back;
// new drives or a new treemap do not show in the return value.
bool DiskModel::tick() noexcept {
    pollTreemap();
    if (drivesJob_.ready()) {
        if (std::optional<std::vector<DriveInfo>> drives = drivesJob_.take()) {
            drives_ = std::move(*drives);
            drivesRead_ = true;
        }
    }
    diskscan::Result result;
    if (!pollDiskScan(result)) return false;
    updating_ = false;
    entries_ = std::move(result.entries);
    types_ = std::move(result.types);
    typedBytes_ = result.typedBytes;
    try {
        // Works only after pollDiskScan, which has just brought back the cache that the inner
        // sizes come from.
        treemapInputs_ = treemapInputsOf(entries_, cache_.get());
    } catch (...) {
        treemapInputs_.clear();
    }
    ++rows_;
    method_ = result.method;
    why_ = result.why;
    if (!result.path.empty()) {
        try {
            setCurrentPath(std::move(result.path));
        } catch (...) {}
    }
    return true;
}

void DiskModel::requestTreemap(float width, float height) noexcept {
    // Remembered even when no layout starts now, so that pollTreemap can compare a finished layout
    // with the latest size asked for.
    askedWidth_ = std::max(0.0f, width);
    askedHeight_ = std::max(0.0f, height);
    if (treemapCurrent() || layoutJob_.valid()) return;
    try {
        std::vector<treemap::Input> inputs = treemapInputs_;
        // The row number travels with the layout. If rows_ goes from 4 to 5 while it runs, it
        // comes back marked 4 and is not taken for current.
        const unsigned rows = rows_;
        const float w = askedWidth_, h = askedHeight_;
        layoutJob_ =
            jobs_.start<LayoutOutcome>([inputs = std::move(inputs), rows, w, h](const jobs::StopToken&) {
                return LayoutOutcome{treemap::layout(inputs, w, h), rows};
            });
    } catch (...) {}
}

bool DiskModel::treemapCurrent() const noexcept {
    // Sizes are compared exactly, which relies on treemap::layout returning the width and height
    // it was given; otherwise each finished layout would start another.
    return laidRows_ == rows_ && treemap_.width == askedWidth_ && treemap_.height == askedHeight_;
}

void DiskModel::pollTreemap() noexcept {
    if (!layoutJob_.ready()) return;
    std::optional<LayoutOutcome> out = layoutJob_.take();
    if (!out) return;
    treemap_ = std::move(out->layout);
    laidRows_ = out->rows;
    // A request made while it ran is laid out now.
    if (!treemapCurrent()) requestTreemap(askedWidth_, askedHeight_);
}

void DiskModel::setCurrentPath(std::wstring path) {
    // Converted before the move empties `path`. If the conversion throws, neither member has
    // changed and the two still match.
    currentPathUtf8_ = utf8Of(path);
    currentPath_ = std::move(path);
}

} // namespace tools
