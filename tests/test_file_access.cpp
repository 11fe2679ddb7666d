// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// Reading and replacing files, for every kind of target: what ends up where,
// and that nothing is left behind. Each case works in a temporary folder of
// its own; descriptors are reached through /dev/fd/N or through links made in
// that folder, and the cases that need a read-only or a full file system, or
// a writer without the privileges that pass over file modes, run in a child
// process (in a private mount namespace for the file systems), so that a fault
// can never replace anything outside the folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "datafile/FileAccess.h"

namespace kst {
namespace {

namespace fs = std::filesystem;

// Every new file of this program is made under this mask, so that a new
// file's mode (0666 minus the mask: 640) differs from the 600 of a bare
// temporary file and from the 644 of the files the cases make.
[[maybe_unused]] const mode_t kUmask = [] {
    ::umask(027);
    // The lambda exists for its side effect: umask runs while the globals are initialised, before
    // main starts a test. The constant holds the mask that was set, not the previous one that
    // umask returns.
    return static_cast<mode_t>(027);
}();

// The stream is a temporary, so it is flushed and closed before chmod runs. Setting the mode
// afterwards makes it exact whatever the umask, and lets a case ask for a mode such as 0444 on a
// file that had to be written first. A file already there is truncated.
void WriteText(const fs::path& path, const std::string& text, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
}

// What `folder` holds, one line per entry: "name 644 'text'" for a file (its
// size when long), "name -> text" for a link, "name/" for a folder, "name |"
// for a named pipe. The folder's own path in a link reads TMP, and each
// `aliases` key reads as its value.
std::vector<std::string> Tree(const fs::path& folder, const std::map<std::string, std::string>& aliases = {}) {
    std::vector<std::string> lines;
    std::error_code ec;
    // The error_code forms end the walk on a failure instead of throwing. By default the iterator
    // does not descend through links to folders, so loops of links made by the cases cannot trap
    // it.
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path& path = it->path();
        std::string line = path.lexically_relative(folder).string();
        struct stat status {};
        // lstat describes a link itself, not its target, so a dangling link still gets a line. An
        // entry that cannot be examined is left out.
        if (::lstat(path.c_str(), &status) != 0) continue;
        if (S_ISLNK(status.st_mode)) {
            std::string text = fs::read_symlink(path, ec).string();
            // The random folder name would differ from run to run: with the folder at /tmp/d, the
            // link text /tmp/d/links/second.kst reads TMP/links/second.kst. Relative link texts
            // stay as they are.
            if (text.starts_with(folder.string())) text = "TMP" + text.substr(folder.string().size());
            line += " -> " + text;
        } else if (S_ISDIR(status.st_mode)) {
            line += "/";
        } else if (S_ISFIFO(status.st_mode)) {
            // A named pipe is only named, never opened: opening it to read its content would wait
            // for a writer.
            line += " |";
        } else {
            std::ifstream in(path, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            char mode[8];
            // The mask keeps the permission bits and drops the file type, so a regular file of
            // mode 0644 prints as 644.
            std::snprintf(mode, sizeof mode, "%o", status.st_mode & 07777);
            line += std::string(" ") + mode + " " +
                    (text.str().size() > 40 ? std::to_string(text.str().size()) + " bytes" : "'" + text.str() + "'");
        }
        for (const auto& [key, value] : aliases) {
            // The search starts again from the front after each replacement, so a value must not
            // contain its own key or the loop would not end. The keys hold a process number and
            // the values a word, for example .kst99-1234- becoming .kst99-OTHER-.
            for (std::size_t at; (at = line.find(key)) != std::string::npos;) line.replace(at, key.size(), value);
        }
        lines.push_back(line);
    }
    // Folder order is unspecified, so the lines are sorted to compare with fixed lists. Sorting
    // comes after the aliases are applied, which keeps the order independent of the process
    // numbers a run happens to get.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Reads until end of file or an error and returns what came so far. On a blocking pipe the end
// comes only when no writing end is open in any process, so callers close theirs first.
std::string Drain(int descriptor) {
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(descriptor, buffer, sizeof buffer)) > 0;) bytes.append(buffer, buffer + n);
    return bytes;
}

// Puts `descriptor` at number `number`, which the cases name in their paths.
int AtNumber(int descriptor, int number) {
    // dup2 silently closes whatever already has the target number, so a number in use is reported
    // before it is taken over.
    EXPECT_EQ(::fcntl(number, F_GETFD), -1) << "descriptor " << number << " is taken";
    EXPECT_EQ(::dup2(descriptor, number), number);
    ::close(descriptor);
    // The original descriptor is closed by now, leaving one descriptor for the object. For the
    // writing end of a pipe this matters: a forgotten second copy would keep the reader from ever
    // seeing the end.
    return number;
}

// A process that stays until the case ends; `name` its program's name.
pid_t Waiting(const char* name, int& release) {
    // The pipe carries no data. The child blocks reading it, and the parent ends the child by
    // closing the writing end, which turns the read into an end of file. The child must close its
    // own copy of that end, or it would keep itself waiting.
    int ends[2];
    if (::pipe(ends) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ends[1]);
        if (name != nullptr) ::prctl(PR_SET_NAME, name);
        char byte;
        // Only an interrupted read is repeated; end of file or another error lets the child go on
        // to exit.
        while (::read(ends[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(ends[0]);
    // The caller owns this descriptor: closing it lets the child end, after which the child still
    // has to be waited for.
    release = ends[1];
    // Its name is its own once the system tells it.
    for (int wait = 0; name != nullptr && wait < 5000; ++wait) {
        // fork returns before the child has set its name, so a caller that looked at once could
        // see the name inherited from the test program. The loop polls for up to 5000 rounds of a
        // millisecond, about five seconds, then carries on regardless. Without a name there is
        // nothing to wait for.
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string shown;
        if (std::getline(comm, shown) && shown == name) break;
        ::usleep(1000);
    }
    return pid;
}

// The number of a process that has ended.
pid_t Ended() {
    // Waiting for the child reaps it, so its number does not linger as a zombie that would still
    // count as an existing process.
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// What a case set up and must take down: descriptors, processes, a thread.
struct Scene {
    // Cases register here what they open or start, and the destructor takes it down, also when a
    // check fails midway. The order is fixed: the writer thread, then the descriptors, then the
    // waiting processes. Whoever closes a listed descriptor early must also take it off the list,
    // or its number would be closed a second time.
    fs::path folder;
    std::vector<int> descriptors;
    int reader = -1;                             // the end of a pipe the bytes come out of
    std::vector<std::pair<pid_t, int>> waiting;  // processes and the descriptor that releases each
    std::map<std::string, std::string> aliases;  // for Tree
    std::thread writer;

    ~Scene() {
        // Destroying a thread that is still joinable ends the program, and the thread may still be
        // using descriptors that the next lines close.
        if (writer.joinable()) writer.join();
        for (int descriptor : descriptors) ::close(descriptor);
        if (reader >= 0) ::close(reader);
        // Each process holds the releases of those made before it: all go first.
        for (const auto& process : waiting) ::close(process.second);
        for (const auto& process : waiting) ::waitpid(process.first, nullptr, 0);
    }

    // A pipe whose writing end is descriptor `number`.
    void Pipe(int number) {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        reader = ends[0];
        // After this, `number` is the writing end and the only one in this process. The reading
        // end stays at whatever number the system gave it, since the paths under test name the
        // other one.
        descriptors.push_back(AtNumber(ends[1], number));
    }

    // What came out of the pipe, once every writing end is closed.
    std::string Received() {
        // The writing end must go before Drain, which would otherwise wait for more bytes.
        // Clearing the list keeps the destructor from closing the same numbers again, while
        // `reader` stays open for the destructor to close.
        for (int descriptor : descriptors) ::close(descriptor);
        descriptors.clear();
        return Drain(reader);
    }

    // Starts a waiting process and makes its number readable in Tree, so that expected lists can
    // say OTHER or RUNNING. With a null `name` the process keeps the test program's own name,
    // which fork hands down.
    void Process(const char* name, const std::string& alias) {
        int release = -1;
        const pid_t pid = Waiting(name, release);
        ASSERT_GT(pid, 0);
        // Recorded at once, so that the destructor releases and reaps the process however the case
        // goes on.
        waiting.emplace_back(pid, release);
        aliases[".kst99-" + std::to_string(pid) + "-"] = ".kst99-" + alias + "-";
    }
};

// Where a case's call runs.
enum class Setting {
    Here,          // in this process
    Unprivileged,  // in a child without the capabilities that pass over file modes (as root has them)
    ReadOnly,      // in a child in a private mount namespace, the folder "ro" bound read-only
    Full,          // in a child in a private mount namespace, "full" a file system of 16 KiB
};

// What a call gave, and what the folder holds after it, as seen where it ran.
struct Outcome {
    bool done = false;
    FileError error;
    std::string bytes;
    std::vector<std::string> tree;
    std::string skipped;  // why the case could not run: the machine lacks what it needs
};

// Flattens an outcome to cross the pipe from the child. Each field is its length, a colon and its
// bytes, so that text holding colons or newlines needs no escaping: "a:b" becomes "3:a:b". Six
// fields have fixed places and the tree lines follow, so Deserialised must read them in this same
// order.
std::string Serialised(const Outcome& o) {
    std::ostringstream out;
    const auto field = [&](const std::string& text) { out << text.size() << ':' << text; };
    field(o.done ? "1" : "0");
    field(std::to_string(static_cast<int>(o.error.fault)));
    field(o.error.reason);
    field(o.error.warning);
    field(o.bytes);
    field(o.skipped);
    for (const std::string& line : o.tree) field(line);
    return out.str();
}

Outcome Deserialised(const std::string& text) {
    std::vector<std::string> fields;
    for (std::size_t at = 0; at < text.size();) {
        // For "4:text1:0" the colon is at 1 and the size is 4, so the field is "text" and the next
        // one starts at 1 + 1 + 4 = 6. A last field that was cut short yields the bytes that are
        // there, and the loop ends.
        const std::size_t colon = text.find(':', at);
        if (colon == std::string::npos) break;
        const std::size_t size = std::stoul(text.substr(at, colon - at));
        fields.push_back(text.substr(colon + 1, size));
        at = colon + 1 + size;
    }
    Outcome o;
    // Fewer than the six fixed fields means the child ended without a full report. That becomes a
    // reason to skip, which the tests check before they compare anything.
    if (fields.size() < 6) {
        o.skipped = "the child process reported nothing";
        return o;
    }
    o.done = fields[0] == "1";
    o.error.fault = static_cast<FileFault>(std::stoi(fields[1]));
    o.error.reason = fields[2];
    o.error.warning = fields[3];
    o.bytes = fields[4];
    o.skipped = fields[5];
    // The number of tree lines is not sent: what follows the six fixed fields is the tree,
    // possibly empty.
    o.tree.assign(fields.begin() + 6, fields.end());
    return o;
}

// Opens without O_CREAT, since it serves files under /proc that exist already. The text goes out
// in a single write because the kernel takes an id map only whole and only once; a short write
// counts as failure.
bool WriteFile(const char* path, const std::string& text) {
    const int descriptor = ::open(path, O_WRONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    const bool good = ::write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(descriptor);
    return good;
}

// Makes the child's setting: false, with the reason, where the machine cannot.
bool Enter(Setting setting, const fs::path& folder, std::string& reason) {
    if (setting == Setting::ReadOnly || setting == Setting::Full) {
        // The ids are read before unshare: in a new user namespace without a mapping, geteuid and
        // getegid give the overflow ids instead of the real ones.
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        // The user namespace comes along with the mount namespace because it grants the
        // capabilities to mount inside it, so the case can run without root where the system
        // allows such namespaces.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            reason = std::string("no private mount namespace: ") + std::strerror(errno);
            return false;
        }
        // The order matters: an unprivileged process may write gid_map only after setgroups is
        // denied. A map such as "0 1000 1" makes id 1000 outside appear as 0 inside, for a range
        // of one id.
        if (!WriteFile("/proc/self/setgroups", "deny") ||
            !WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            reason = std::string("no user mapping in the namespace: ") + std::strerror(errno);
            return false;
        }
        // Nothing mounted here reaches the machine's own mounts.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            reason = std::string("the mounts cannot be made private: ") + std::strerror(errno);
            return false;
        }
        std::error_code ec;
        // The small file system is mounted before the case is prepared, so that the files
        // `prepare` puts in "full" land on it. The read-only folder is the opposite case and waits
        // for Lower, as `prepare` must still write there.
        if (setting == Setting::Full &&
            (!fs::create_directory(folder / "full", ec) || ec ||
             ::mount("kst99-full", (folder / "full").c_str(), "tmpfs", 0, "size=16k,nr_inodes=64") != 0)) {
            reason = std::string("no small file system: ") + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// Drops what passes over file modes, after the case is prepared.
bool Lower(Setting setting, const fs::path& folder, std::string& reason) {
    if (setting == Setting::ReadOnly) {
        const std::string ro = (folder / "ro").string();
        // Two steps are needed because a plain bind mount ignores the read-only flag. The folder
        // is first bound onto itself to become a mount of its own, then that mount alone is
        // remounted read-only, leaving the file system under it writable.
        if (::mount(ro.c_str(), ro.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            reason = std::string("no read-only bind mount: ") + std::strerror(errno);
            return false;
        }
    }
    if (setting == Setting::Unprivileged) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        // Version 3 of the call takes two of these structs, for 64 capability bits. All zero
        // clears the effective, permitted and inheritable sets, and the 0 in the header names the
        // calling process. File modes then bind even a process that runs as root.
        __user_cap_data_struct data[2]{};
        if (::syscall(SYS_capset, &header, data) != 0) {
            reason = std::string("the capabilities cannot be dropped: ") + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// Prepares a case with `prepare` and makes its call with `call`, where
// `setting` says; for Here, `scene` stays for the checks.
Outcome RunIn(Setting setting, Scene& scene, const std::function<void(Scene&)>& prepare,
              const std::function<void(Outcome&)>& call) {
    // Running here leaves the pipes and threads of `scene` in this process, which a row's `check`
    // needs to collect the bytes.
    if (setting == Setting::Here) {
        Outcome o;
        prepare(scene);
        call(o);
        o.tree = Tree(scene.folder, scene.aliases);
        return o;
    }
    int ends[2];
    if (::pipe(ends) != 0) return {};
    // The child works on a copy of memory: what `prepare` stores in the scene or in captured
    // variables never reaches the parent. Only the serialised outcome comes back, and the mounts
    // disappear with the child's namespace.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        Outcome o;
        // Enter, prepare, Lower and the call form a fixed sequence: the first makes the mounts the
        // preparation needs, and Lower takes away rights it still needed. A failure of either
        // leaves its reason in `skipped`, and the call is not made.
        if (Enter(setting, scene.folder, o.skipped)) {
            prepare(scene);
            if (Lower(setting, scene.folder, o.skipped)) call(o);
            // The tree is taken in the child because the file systems mounted there are invisible
            // to the parent.
            o.tree = Tree(scene.folder, scene.aliases);
        }
        const std::string text = Serialised(o);
        // The child leaves with _exit, so it runs neither destructors nor the rest of the test
        // program, which belong to the parent.
        const bool good = ::write(ends[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(good ? 0 : 1);
    }
    ::close(ends[1]);
    // The pipe is emptied before waiting for the child: a report larger than the pipe holds would
    // otherwise block the child in its write while the parent waited for it to end. The parent's
    // own writing end is closed first, so that the end can be seen.
    const std::string text = Drain(ends[0]);
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return Deserialised(text);
}

class FileAccess : public ::testing::Test {
protected:
    void SetUp() override {
        static int serial = 0;
        std::string name = (fs::temp_directory_path() / ("kst99-file-access-" + std::to_string(::getpid()) + "-" +
                                                         std::to_string(++serial) + "-XXXXXX"))
                               .string();
        // mkdtemp replaces the six X in place, which is why it gets the string's own buffer, and
        // it makes the folder with mode 0700. The process number and the serial only make the name
        // easier to tell apart.
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        scene_.folder = name;
    }
    void TearDown() override {
        // Folders a case made read-only open again, so that all of it goes.
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(scene_.folder, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            // symlink_status does not follow links, so a link to a folder never passes the chmod
            // on to its target. The mode is changed before the iterator steps into the folder, so
            // that folder can be listed and its entries removed.
            if (it->symlink_status(ec).type() == fs::file_type::directory) ::chmod(it->path().c_str(), 0700);
        }
        ::chmod(scene_.folder.c_str(), 0700);
        fs::remove_all(scene_.folder, ec);
    }
    Scene scene_;
};

// The length and the space matter to the read cases: 8 bytes give the limits 8 and 7, and offset 4
// leaves "text".
const std::string kOld = "old text";
const std::string kNew = "new text";
// 251 letters and 4 for the ending make 255, the longest name common Linux file systems take. One
// more character makes it invalid, so a temporary name formed by adding to it would fail.
const std::string kLongName = std::string(251, 'n') + ".kst";

// ------------------------------------------------------------------ ReplaceFile

struct ReplaceRow {
    // Also becomes part of the test's name, so it must be unique in its table and hold letters and
    // digits only.
    const char* name;
    Setting setting;
    std::function<std::string(Scene&)> prepare;  // sets the folder up, gives the path to replace
    std::string bytes;
    bool done;
    FileFault fault;
    std::string reason;                 // the system's words; empty when done
    std::string warning;                // after a replacement that worked
    std::vector<std::string> tree;      // what the folder holds afterwards
    // May be null. It runs in the parent, so it can look at pipes only for cases with the setting
    // Here.
    std::function<void(Scene&)> check;  // where else the bytes went
};

// Googletest finds this by its name and prints the row's name in messages instead of a dump of the
// struct's bytes.
void PrintTo(const ReplaceRow& row, std::ostream* os) { *os << row.name; }

class ReplaceKinds : public FileAccess, public ::testing::WithParamInterface<ReplaceRow> {};

// `path` is filled by the first lambda and read by the second. Both run in the same process, so
// this works in a child too, although the parent's copy then stays empty.
TEST_P(ReplaceKinds, PutsTheBytesWhereTheyBelongAndLeavesNothingBehind) {
    const ReplaceRow& row = GetParam();
    std::string path;
    const Outcome o = RunIn(
        row.setting, scene_, [&](Scene& scene) { path = row.prepare(scene); },
        [&](Outcome& outcome) { outcome.done = ReplaceFile(path, row.bytes, outcome.error); });
    // This must come before the comparisons: when a setting could not be made, the other fields
    // were never filled by a call.
    if (!o.skipped.empty()) GTEST_SKIP() << o.skipped;
    EXPECT_EQ(o.done, row.done) << o.error.reason;
    EXPECT_EQ(o.error.fault, row.fault);
    EXPECT_EQ(o.error.reason, row.reason);
    EXPECT_EQ(o.error.warning, row.warning);
    EXPECT_EQ(o.tree, row.tree);
    if (row.check) row.check(scene_);
}

// Four times the 16 KiB of the small file system, so it cannot fit there even with the old file
// gone.
const std::string kFull(64 * 1024, 'x');

// The rows copy the strings above while the globals are initialised, so those must stay defined
// earlier in this file. An expected tree lists everything in the folder, so a leftover temporary
// file fails the comparison as an extra line.
const ReplaceRow kReplaceRows[] = {
    {"RegularFile",
     Setting::Here,
     [](Scene& s) {
         WriteText(s.folder / "a.kst", kOld);
         return (s.folder / "a.kst").string();
     },
     kNew,
     true,
     FileFault::None,
     "",
     "",
     {"a.kst 644 'new text'"},
     nullptr},
    {"LinkToAFile",
     Setting::Here,
     [](Scene& s) {
         WriteText(s.folder / "a.kst", kOld);
         // The link must survive as a link while the file it names gets the new bytes; replacing
         // the given name itself would turn link.kst into a file.
         fs::create_symlink("a.kst", s.folder / "link.kst");
         return (s.folder / "link.kst").string();
     },
     kNew,
     true,
     FileFault::None,
     "",
     "",
     {"a.kst 644 'new text'", "link.kst -> a.kst"},
     nullptr},
    {"ChainOfTwoLinks",
     Setting::Here,
     [](Scene& s) {
         fs::create_directories(s.folder / "store");
         fs::create_directories(s.folder / "links");
         WriteText(s.folder / "store/a.kst", kOld);
         // The relative text counts from links/, where this link lies, not from the folder of the
         // first link or the working directory. The first link is absolute, so the chain covers
         // both forms.
         fs::create_symlink("../store/a.kst", s.folder / "links/second.kst");
         fs::create_symlink(s.folder / "links/second.kst", s.folder / "first.kst");
         return (s.folder / "first.kst").string();
     },
     kNew,
     true,
     FileFault::None,
     "",
     "",
     {"first.kst -> TMP/links/second.kst", "links/", "links/second.kst -> ../store/a.kst", "store/",
      "store/a.kst 644 'new text'"},
     nullptr},
    {"LinkToAFileNotThereYet",
     Setting::Here,
     [](Scene& s) {
         // The link dangles: its target has to be created, with the mode of a new file, 0666
         // without 027, which is 640.
         fs::create_symlink("a.kst", s.folder / "link.kst");
         return (s.folder / "link.kst").string();
     },
     kNew,
     true,
     FileFault::None,
     "",
     "",
     {"a.kst 640 'new text'", "link.kst -> a.kst"},
     nullptr},
    {"FileOfMode600",
     Setting::Here,
     [](Scene& s) {
         WriteText(s.folder / "a.kst", kOld, 0600);
         return (s.folder / "a.kst").string();
     },
     kNew,
     true,
     FileFault::None,
     "",
     "",
     {"a.kst 600 'new text'"},
     nullptr},
    {"FileOfMode755",
     Setting::Here,
     [](Scene& s) {
         // 755 is neither the 600 of a bare temporary file, nor the 640 of a new one, nor the
         // usual 644, so only taking over the old file's mode gives this result.
         WriteText(s.folder / "a.kst", kOld, 0755);
         return (s.folder / "a.kst").string();
     },
     kNew,
     true,
     FileFault::None,
     "",
     "",
     {"a.kst 755 'new text'"},
     nullptr},
    {"NewFileTakesTheUsualMode",
     Setting::Here,
     [](Scene& s) { return (s.folder / "a.kst").string(); },
     kNew,
     true,
     FileFault::None,
     "",
     "",
     {"a.kst 640 'new text'"},
     nullptr},
    {"EmptyBytes",
     Setting::Here,
     [](Scene& s) {
         WriteText(s.folder / "a.kst", kOld);
         return (s.folder / "a.kst").string();
     },
     "",
     true,
     FileFault::None,
     "",
     "",
     {"a.kst 644 ''"},
     nullptr},
    {"NameOf255Characters",
     Setting::Here,
     [](Scene& s) {
         WriteText(s.folder / kLongName, kOld);
         return (s.folder / kLongName).string();
     },
     kNew,
     true,
     FileFault::None,
     "",
     "",
     {kLongName + " 644 'new text'"},
     nullptr},
    {"NewNameOf255Characters",
     Setting::Here,
     [](Scene& s) { return (s.folder / kLongName).string(); },
     kNew,
     true,
     FileFault::None,
     "",
     "",
     {kLongName + " 640 'new text'"},
     nullptr},
    {"NameOf256CharactersIsRefused",
     Setting::Here,
     [](Scene& s) { return (s.folder / (kLongName + "x")).string(); },
     kNew,
     false,
     FileFault::Other,
     "File name too long",
     "",
     {},
     nullptr},
    {"PipeThroughDevFd",
     Setting::Here,
     [](Scene& s) {
         // The eight bytes fit in the pipe's buffer, so the call can finish before anyone reads;
         // `check` collects them afterwards.
         s.Pipe(100);
         return std::string("/dev/fd/100");
     },
     kNew,
     true,
     FileFault::None,
     "",
     "",
     {},
     [](Scene& s) { EXPECT_EQ(s.Received(), kNew); }},
    {"OwnFileThroughDevFdFollowsWhatWasWritten",
     Setting::Here,
     [](Scene& s) {
         WriteText(s.folder / "a.kst", kOld);
         // The file is empty when opened, and the write below moves the shared offset to 8. The
         // new text has to follow there, giving "before, new text"; a replaced or freshly
         // truncated file would lose the first part.
         const int descriptor = AtNumber(::open((s.folder / "a.kst").c_str(), O_WRONLY | O_TRUNC), 101);
         s.descriptors.push_back(descriptor);
         EXPECT_EQ(::write(descriptor, "before, ", 8), 8);
         return std::string("/dev/fd/101");
     },
     kNew,
     true,
     FileFault::None,
     "",
     "",
     {"a.kst 644 'before, new text'"},
     nullptr},
    {"LinkToProcSelfFd",
     Setting::Here,
     [](Scene& s) {
         s.Pipe(100);
         fs::create_symlink("/proc/self/fd/100", s.folder / "out.kst");
         return (s.folder / "out.kst").string();
     },
     kNew,
     true,
     FileFault::None,
     "",
     "",
     {"out.kst -> /proc/self/fd/100"},
     [](Scene& s) { EXPECT_EQ(s.Received(), kNew); }},
    {"NamedPipeIsWrittenIntoAndStaysAPipe",
     Setting::Here,
     [](Scene& s) {
         EXPECT_EQ(::mkfifo((s.folder / "fifo").c_str(), 0600), 0);
         // A reader must exist before the call, or opening the pipe for writing would wait for
         // one. O_NONBLOCK lets this open return although no writer is there yet.
         s.reader = ::open((s.folder / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
         return (s.folder / "fifo").string();
     },
     kNew,
     true,
     FileFault::None,
     "",
     "",
     {"fifo |"},
     [](Scene& s) { EXPECT_EQ(s.Received(), kNew); }},
    {"FolderIsRefused",
     Setting::Here,
     [](Scene& s) {
         fs::create_directories(s.folder / "a.kst");
         return (s.folder / "a.kst").string();
     },
     kNew,
     false,
     FileFault::Other,
     "Is a directory",
     "",
     {"a.kst/"},
     nullptr},
    {"LinkToAFolderIsRefused",
     Setting::Here,
     [](Scene& s) {
         fs::create_directories(s.folder / "sub");
         fs::create_symlink("sub", s.folder / "link.kst");
         return (s.folder / "link.kst").string();
     },
     kNew,
     false,
     FileFault::Other,
     "Is a directory",
     "",
     {"link.kst -> sub", "sub/"},
     nullptr},
    {"MissingFolder",
     Setting::Here,
     [](Scene& s) { return (s.folder / "missing/a.kst").string(); },
     kNew,
     false,
     FileFault::NoFolder,
     "No such file or directory",
     "",
     {},
     nullptr},
    {"LinkIntoAMissingFolder",
     Setting::Here,
     [](Scene& s) {
         fs::create_symlink("missing/a.kst", s.folder / "link.kst");
         return (s.folder / "link.kst").string();
     },
     kNew,
     false,
     FileFault::NoFolder,
     "No such file or directory",
     "",
     {"link.kst -> missing/a.kst"},
     nullptr},
    {"FileTakenForAFolder",
     Setting::Here,
     [](Scene& s) {
         // The path passes through a regular file, so the system answers "Not a directory" rather
         // than "No such file or directory"; both count as NoFolder.
         WriteText(s.folder / "a.kst", kOld);
         return (s.folder / "a.kst/b.kst").string();
     },
     kNew,
     false,
     FileFault::NoFolder,
     "Not a directory",
     "",
     {"a.kst 644 'old text'"},
     nullptr},
    {"LoopOfLinks",
     Setting::Here,
     [](Scene& s) {
         fs::create_symlink("b.kst", s.folder / "a.kst");
         fs::create_symlink("a.kst", s.folder / "b.kst");
         return (s.folder / "a.kst").string();
     },
     kNew,
     false,
     FileFault::Other,
     "Too many levels of symbolic links",
     "",
     {"a.kst -> b.kst", "b.kst -> a.kst"},
     nullptr},
    {"EmptyName",
     Setting::Here,
     [](Scene&) { return std::string(); },
     kNew,
     false,
     FileFault::Other,
     "No such file or directory",
     "",
     {},
     nullptr},
    {"HardLinkedFileWarns",
     Setting::Here,
     [](Scene& s) {
         WriteText(s.folder / "a.kst", kOld);
         // Two names share one file here. The new bytes arrive as a new file under a.kst, so b.kst
         // keeps the old one, and the link count of 2 is reported as 1 other name.
         fs::create_hard_link(s.folder / "a.kst", s.folder / "b.kst");
         return (s.folder / "a.kst").string();
     },
     kNew,
     true,
     FileFault::None,
     "",
     "it has 1 other name (hard links), which keep the old text",
     {"a.kst 644 'new text'", "b.kst 644 'old text'"},
     nullptr},
    {"FileOfThreeNamesWarns",
     Setting::Here,
     [](Scene& s) {
         WriteText(s.folder / "a.kst", kOld);
         // A count of 3 gives "2 other names", which also checks the plural wording.
         fs::create_hard_link(s.folder / "a.kst", s.folder / "b.kst");
         fs::create_hard_link(s.folder / "a.kst", s.folder / "c.kst");
         return (s.folder / "a.kst").string();
     },
     kNew,
     true,
     FileFault::None,
     "",
     "it has 2 other names (hard links), which keep the old text",
     {"a.kst 644 'new text'", "b.kst 644 'old text'", "c.kst 644 'old text'"},
     nullptr},
    {"StaleTemporariesAreRemoved",
     Setting::Here,
     [](Scene& s) {
         // Sets up one leftover for each rule. The files with a six-character ending go when their
         // process has ended or has a foreign name, and stay when it is a running kst99-batch or
         // this process. A shorter ending, a folder and a name without a number stay as well.
         const std::string ended = std::to_string(Ended());
         WriteText(s.folder / (".kst99-" + ended + "-AbC123"), "half a table");
         s.Process(nullptr, "OTHER");  // a program that is none of ours took up the number
         WriteText(s.folder / (".kst99-" + std::to_string(s.waiting.back().first) + "-AbC123"), "half");
         s.Process("kst99-batch", "RUNNING");  // still writing
         WriteText(s.folder / (".kst99-" + std::to_string(s.waiting.back().first) + "-AbC123"), "being written");
         // This alias and the one for the ended process are added by hand, as Process adds them
         // only for those it starts. They affect only how Tree prints the names.
         s.aliases[".kst99-" + std::to_string(::getpid()) + "-"] = ".kst99-OWN-";
         WriteText(s.folder / (".kst99-" + std::to_string(::getpid()) + "-AbC123"), "this process's own");
         s.aliases[".kst99-" + ended + "-"] = ".kst99-ENDED-";
         WriteText(s.folder / (".kst99-" + ended + "-AbC"), "not of our shape");
         fs::create_directories(s.folder / (".kst99-" + ended + "-XyZ789"));
         WriteText(s.folder / ".kst99-notes", "not ours");
         return (s.folder / "a.kst").string();
     },
     kNew,
     true,
     FileFault::None,
     "",
     "",
     {".kst99-ENDED-AbC 644 'not of our shape'", ".kst99-ENDED-XyZ789/", ".kst99-OWN-AbC123 644 'this process's own'",
      ".kst99-RUNNING-AbC123 644 'being written'", ".kst99-notes 644 'not ours'", "a.kst 640 'new text'"},
     nullptr},
    {"FileTheWriterMayNotWriteIsRefused",
     Setting::Unprivileged,
     [](Scene& s) {
         // The folder is writable, so renaming a new file over this one would be allowed. The
         // refusal therefore has to come from the mode of the file itself.
         WriteText(s.folder / "a.kst", kOld, 0444);
         return (s.folder / "a.kst").string();
     },
     kNew,
     false,
     FileFault::Other,
     "Permission denied",
     "",
     {"a.kst 444 'old text'"},
     nullptr},
    {"FolderTheWriterMayNotWrite",
     Setting::Unprivileged,
     [](Scene& s) {
         fs::create_directories(s.folder / "sub");
         // The file is made before its folder is closed to writing. Its own mode would permit the
         // change, so the fault is laid on the folder, where no new file can be created.
         WriteText(s.folder / "sub/a.kst", kOld);
         ::chmod((s.folder / "sub").c_str(), 0555);
         return (s.folder / "sub/a.kst").string();
     },
     kNew,
     false,
     FileFault::FolderNotWritable,
     "Permission denied",
     "",
     {"sub/", "sub/a.kst 644 'old text'"},
     nullptr},
    {"ReadOnlyFileSystem",
     Setting::ReadOnly,
     [](Scene& s) {
         // Both are made while the folder is still writable; Lower makes it read-only after this
         // returns.
         fs::create_directories(s.folder / "ro");
         WriteText(s.folder / "ro/a.kst", kOld);
         return (s.folder / "ro/a.kst").string();
     },
     kNew,
     false,
     FileFault::FolderNotWritable,
     "Read-only file system",
     "",
     {"ro/", "ro/a.kst 644 'old text'"},
     nullptr},
    {"NewFileOnAReadOnlyFileSystem",
     Setting::ReadOnly,
     [](Scene& s) {
         fs::create_directories(s.folder / "ro");
         return (s.folder / "ro/a.kst").string();
     },
     kNew,
     false,
     FileFault::FolderNotWritable,
     "Read-only file system",
     "",
     {"ro/"},
     nullptr},
    {"FullDisk",
     Setting::Full,
     [](Scene& s) {
         // The folder is there already, with the small file system mounted on it. The failed write
         // must leave the old text whole and no partial file beside it.
         WriteText(s.folder / "full/a.kst", kOld);
         return (s.folder / "full/a.kst").string();
     },
     kFull,
     false,
     FileFault::DiskFull,
     "No space left on device",
     "",
     {"full/", "full/a.kst 644 'old text'"},
     nullptr},
};

INSTANTIATE_TEST_SUITE_P(Targets, ReplaceKinds, ::testing::ValuesIn(kReplaceRows),
                         [](const ::testing::TestParamInfo<ReplaceRow>& param) {
                             return std::string(param.param.name);
                         });

// ------------------------------------------------------------------ ReadWholeFile

struct ReadRow {
    const char* name;
    Setting setting;
    std::function<std::string(Scene&)> prepare;  // sets the folder up, gives the path to read
    // The largest size accepted: 8 bytes pass with a limit of 8 and fail with 7.
    std::size_t limit;
    bool done;
    FileFault fault;
    std::string reason;
    std::string bytes;                  // what was read ("" on failure)
    std::function<void(Scene&)> check;  // what else holds afterwards
};

void PrintTo(const ReadRow& row, std::ostream* os) { *os << row.name; }

class ReadKinds : public FileAccess, public ::testing::WithParamInterface<ReadRow> {};

TEST_P(ReadKinds, ReadsAllOrSaysWhyAndChangesNothing) {
    const ReadRow& row = GetParam();
    std::string path;
    std::vector<std::string> before;
    const Outcome o = RunIn(
        row.setting, scene_,
        [&](Scene& scene) {
            path = row.prepare(scene);
            // Taken after the preparation and before the call, so any difference later comes from
            // the reading.
            before = Tree(scene.folder);
        },
        [&](Outcome& outcome) {
            // A value no case expects, so the comparison shows that the call sets the string in
            // each case, and empties it on failure.
            outcome.bytes = "held before";
            outcome.done = ReadWholeFile(path, row.limit, outcome.bytes, outcome.error);
        });
    if (!o.skipped.empty()) GTEST_SKIP() << o.skipped;
    EXPECT_EQ(o.done, row.done) << o.error.reason;
    EXPECT_EQ(o.error.fault, row.fault);
    EXPECT_EQ(o.error.reason, row.reason);
    EXPECT_EQ(o.bytes, row.bytes);
    // For the other settings `before` was filled in the child and is empty here, so there is
    // nothing to compare the tree with.
    if (row.setting == Setting::Here) {
        EXPECT_EQ(o.tree, before);
    }
    if (row.check) row.check(scene_);
}

constexpr std::size_t kNoLimit = std::string::npos;

std::string File(Scene& s, const std::string& text = kOld, mode_t mode = 0644) {
    WriteText(s.folder / "a.kst", text, mode);
    return (s.folder / "a.kst").string();
}

const ReadRow kReadRows[] = {
    {"RegularFile", Setting::Here, [](Scene& s) { return File(s); }, kNoLimit, true, FileFault::None, "", kOld,
     nullptr},
    {"EmptyFile", Setting::Here, [](Scene& s) { return File(s, ""); }, kNoLimit, true, FileFault::None, "", "",
     nullptr},
    {"LinkToAFile", Setting::Here,
     [](Scene& s) {
         File(s);
         fs::create_symlink("a.kst", s.folder / "link.kst");
         return (s.folder / "link.kst").string();
     },
     kNoLimit, true, FileFault::None, "", kOld, nullptr},
    {"ChainOfTwoLinks", Setting::Here,
     [](Scene& s) {
         fs::create_directories(s.folder / "links");
         File(s);
         fs::create_symlink("../a.kst", s.folder / "links/second.kst");
         fs::create_symlink("links/second.kst", s.folder / "first.kst");
         return (s.folder / "first.kst").string();
     },
     kNoLimit, true, FileFault::None, "", kOld, nullptr},
    {"FileOfMode600", Setting::Here, [](Scene& s) { return File(s, kOld, 0600); }, kNoLimit, true, FileFault::None, "",
     kOld, nullptr},
    {"NameOf255Characters", Setting::Here,
     [](Scene& s) {
         WriteText(s.folder / kLongName, kOld);
         return (s.folder / kLongName).string();
     },
     kNoLimit, true, FileFault::None, "", kOld, nullptr},
    {"AtTheLimit", Setting::Here, [](Scene& s) { return File(s); }, kOld.size(), true, FileFault::None, "", kOld,
     nullptr},
    {"OneByteOverTheLimit", Setting::Here, [](Scene& s) { return File(s); }, kOld.size() - 1, false,
     FileFault::TooLarge, "larger than 7 bytes", "", nullptr},
    {"PipeThroughDevFd", Setting::Here,
     [](Scene& s) {
         s.Pipe(100);
         EXPECT_EQ(::write(100, kOld.data(), kOld.size()), static_cast<ssize_t>(kOld.size()));
         // Moves the reading end to a number the path can name. AtNumber has closed the old
         // number, so `reader` is reset to keep the destructor off it.
         const int reader = AtNumber(s.reader, 102);
         s.reader = -1;
         s.descriptors.push_back(reader);
         ::close(100);
         // Removes 100, first in the list and closed just before. With no writing end left, the
         // read finds the eight bytes and then the end instead of waiting.
         s.descriptors.erase(s.descriptors.begin());
         return std::string("/dev/fd/102");
     },
     kNoLimit, true, FileFault::None, "", kOld, nullptr},
    {"OwnFileThroughDevFdIsReadWhole", Setting::Here,
     [](Scene& s) {
         const int descriptor = AtNumber(::open(File(s).c_str(), O_RDONLY), 101);
         s.descriptors.push_back(descriptor);
         // Moves this descriptor's offset, yet the whole text is expected: opening /dev/fd/101 for
         // a regular file on Linux gives a new descriptor that starts at 0. Reading the descriptor
         // itself would begin at "text".
         EXPECT_EQ(::lseek(descriptor, 4, SEEK_SET), 4);
         return std::string("/dev/fd/101");
     },
     kNoLimit, true, FileFault::None, "", kOld, nullptr},
    {"LinkToProcSelfFd", Setting::Here,
     [](Scene& s) {
         int ends[2];
         EXPECT_EQ(::pipe(ends), 0);
         EXPECT_EQ(::write(ends[1], kOld.data(), kOld.size()), static_cast<ssize_t>(kOld.size()));
         ::close(ends[1]);
         s.descriptors.push_back(AtNumber(ends[0], 102));
         fs::create_symlink("/proc/self/fd/102", s.folder / "in.kst");
         return (s.folder / "in.kst").string();
     },
     kNoLimit, true, FileFault::None, "", kOld, nullptr},
    {"NamedPipe", Setting::Here,
     [](Scene& s) {
         const fs::path fifo = s.folder / "fifo";
         EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
         // Opening a named pipe for writing waits for a reader, so it happens in a thread while
         // the call under test opens the other end. The path is captured by value because the
         // local one is gone once `prepare` returns.
         s.writer = std::thread([fifo] {
             const int descriptor = ::open(fifo.c_str(), O_WRONLY);
             if (descriptor < 0) return;
             EXPECT_EQ(::write(descriptor, kOld.data(), kOld.size()), static_cast<ssize_t>(kOld.size()));
             ::close(descriptor);
         });
         return fifo.string();
     },
     kNoLimit, true, FileFault::None, "", kOld, nullptr},
    // Reading stops once past the limit: the rest stays in the pipe.
    {"PipeFarOverTheLimitStopsEarly", Setting::Here,
     [](Scene& s) {
         s.Pipe(100);
         const int reader = AtNumber(s.reader, 102);
         s.reader = -1;
         s.descriptors.push_back(reader);
         s.writer = std::thread([] {
             const std::string chunk(4096, 'x');
             // 256 chunks of 4096 bytes make 1 MiB, far beyond the limit of 64 KiB and what a pipe
             // holds by default, so the thread blocks until the check drains the rest. Descriptor
             // 102 stays open meanwhile, so the writes do not fail for lack of a reader.
             for (int i = 0; i < 256; ++i) {
                 if (::write(100, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) break;
             }
             ::close(100);
         });
         return std::string("/dev/fd/102");
     },
     64 * 1024, false, FileFault::TooLarge, "larger than 65536 bytes", "",
     [](Scene& s) {
         // More than half of the 1 MiB must still come out, so the call took less than 512 KiB.
         // Draining precedes the join, since the thread may be blocked on a full pipe and could
         // not end before that.
         EXPECT_GT(Drain(102).size(), 512u * 1024u);
         s.writer.join();
         // The thread has closed 100 itself, so only 102 is left for the destructor.
         s.descriptors = {102};
     }},
    {"FolderIsRefused", Setting::Here,
     [](Scene& s) {
         fs::create_directories(s.folder / "a.kst");
         return (s.folder / "a.kst").string();
     },
     kNoLimit, false, FileFault::Other, "Is a directory", "", nullptr},
    {"MissingFile", Setting::Here, [](Scene& s) { return (s.folder / "a.kst").string(); }, kNoLimit, false,
     FileFault::Other, "No such file or directory", "", nullptr},
    {"MissingFolder", Setting::Here, [](Scene& s) { return (s.folder / "missing/a.kst").string(); }, kNoLimit, false,
     FileFault::Other, "No such file or directory", "", nullptr},
    {"EmptyName", Setting::Here, [](Scene&) { return std::string(); }, kNoLimit, false, FileFault::Other,
     "No such file or directory", "", nullptr},
    {"FileTheReaderMayNotRead", Setting::Unprivileged, [](Scene& s) { return File(s, kOld, 0200); }, kNoLimit, false,
     FileFault::Other, "Permission denied", "", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Targets, ReadKinds, ::testing::ValuesIn(kReadRows),
                         [](const ::testing::TestParamInfo<ReadRow>& param) { return std::string(param.param.name); });

// ------------------------------------------------------------------ ReadWholeDescriptor

struct DescriptorRow {
    const char* name;
    std::function<int(Scene&)> prepare;  // gives the descriptor to read
    std::size_t limit;
    bool done;
    FileFault fault;
    std::string reason;
    std::string bytes;
    // False only where the descriptor was closed before the call; it is tested with fcntl, which
    // fails on a closed number.
    bool open;  // the descriptor is open afterwards
};

void PrintTo(const DescriptorRow& row, std::ostream* os) { *os << row.name; }

class DescriptorKinds : public FileAccess, public ::testing::WithParamInterface<DescriptorRow> {};

// These cases run in this process without RunIn, as none needs special rights or mounts. A
// descriptor handed in stays the caller's, so the call may neither close it nor change the folder.
TEST_P(DescriptorKinds, ReadsToTheEndAndLeavesItOpen) {
    const DescriptorRow& row = GetParam();
    const int descriptor = row.prepare(scene_);
    const std::vector<std::string> before = Tree(scene_.folder);
    std::string bytes = "held before";
    FileError error;
    EXPECT_EQ(ReadWholeDescriptor(descriptor, row.limit, bytes, error), row.done) << error.reason;
    EXPECT_EQ(error.fault, row.fault);
    EXPECT_EQ(error.reason, row.reason);
    EXPECT_EQ(bytes, row.bytes);
    EXPECT_EQ(::fcntl(descriptor, F_GETFD) != -1, row.open);
    EXPECT_EQ(Tree(scene_.folder), before);
}

// The scene takes over closing the descriptor, so a case must not close it itself.
int Opened(Scene& s, const fs::path& path, int flags) {
    const int descriptor = ::open(path.c_str(), flags | O_CLOEXEC);
    s.descriptors.push_back(descriptor);
    return descriptor;
}

const DescriptorRow kDescriptorRows[] = {
    {"Pipe",
     [](Scene& s) {
         int ends[2];
         EXPECT_EQ(::pipe(ends), 0);
         EXPECT_EQ(::write(ends[1], kOld.data(), kOld.size()), static_cast<ssize_t>(kOld.size()));
         ::close(ends[1]);
         s.descriptors.push_back(ends[0]);
         return ends[0];
     },
     kNoLimit, true, FileFault::None, "", kOld, true},
    {"FileFromItsOffset",
     [](Scene& s) {
         const int descriptor = Opened(s, File(s), O_RDONLY);
         // Unlike a read through a /dev/fd path, this one starts at the current offset: skipping
         // "old " leaves "text".
         EXPECT_EQ(::lseek(descriptor, 4, SEEK_SET), 4);
         return descriptor;
     },
     kNoLimit, true, FileFault::None, "", "text", true},
    {"FileAtItsEnd",
     [](Scene& s) {
         const int descriptor = Opened(s, File(s), O_RDONLY);
         // Seeking to the end returns 8, the size. Reading there succeeds with no bytes, which is
         // an empty result and not a failure.
         EXPECT_EQ(::lseek(descriptor, 0, SEEK_END), static_cast<off_t>(kOld.size()));
         return descriptor;
     },
     kNoLimit, true, FileFault::None, "", "", true},
    {"OverTheLimit", [](Scene& s) { return Opened(s, File(s), O_RDONLY); }, 3, false, FileFault::TooLarge,
     "larger than 3 bytes", "", true},
    {"WriteOnly", [](Scene& s) { return Opened(s, File(s), O_WRONLY); }, kNoLimit, false, FileFault::Other,
     "Bad file descriptor", "", true},
    {"Folder", [](Scene& s) { return Opened(s, s.folder, O_RDONLY | O_DIRECTORY); }, kNoLimit, false, FileFault::Other,
     "Is a directory", "", true},
    {"Closed",
     [](Scene& s) {
         // Opened directly and not through Opened, because the number is closed again at once and
         // the scene must not close it later.
         const int descriptor = ::open(File(s).c_str(), O_RDONLY | O_CLOEXEC);
         ::close(descriptor);
         return descriptor;
     },
     kNoLimit, false, FileFault::Other, "Bad file descriptor", "", false},
};

INSTANTIATE_TEST_SUITE_P(Descriptors, DescriptorKinds, ::testing::ValuesIn(kDescriptorRows),
                         [](const ::testing::TestParamInfo<DescriptorRow>& param) {
                             return std::string(param.param.name);
                         });

// ------------------------------------------------------------------ where outputs go

struct PlaceRow {
    const char* name;
    std::function<std::string(Scene&)> prepare;
    OutputPlace place;
    // Separate from `place`: a regular file reached through a descriptor is written there, yet is
    // no stream.
    bool stream;  // IsStream
};

void PrintTo(const PlaceRow& row, std::ostream* os) { *os << row.name; }

class PlaceKinds : public FileAccess, public ::testing::WithParamInterface<PlaceRow> {};

// Both questions are asked about the same path, and the tree is compared afterwards because
// answering must neither create nor alter anything.
TEST_P(PlaceKinds, ToldBeforeAnythingIsWritten) {
    const std::string path = GetParam().prepare(scene_);
    const std::vector<std::string> before = Tree(scene_.folder);
    EXPECT_EQ(PlaceOfOutput(path), GetParam().place);
    EXPECT_EQ(IsStream(path), GetParam().stream);
    EXPECT_EQ(Tree(scene_.folder), before);
}

const PlaceRow kPlaceRows[] = {
    {"RegularFile", [](Scene& s) { return File(s); }, OutputPlace::Replaced, false},
    {"NewFile", [](Scene& s) { return (s.folder / "a.kst").string(); }, OutputPlace::Replaced, false},
    {"LinkToAFile",
     [](Scene& s) {
         File(s);
         fs::create_symlink("a.kst", s.folder / "link.kst");
         return (s.folder / "link.kst").string();
     },
     OutputPlace::Replaced, false},
    {"Folder", [](Scene& s) { return s.folder.string(); }, OutputPlace::Replaced, false},
    {"PipeThroughDevFd",
     [](Scene& s) {
         s.Pipe(100);
         return std::string("/dev/fd/100");
     },
     OutputPlace::Descriptor, true},
    {"OwnFileThroughDevFd",
     [](Scene& s) {
         // The same kind of path as the pipe above with a regular file behind it: the place is
         // again the descriptor, but it is not a stream, so the answer depends on what the
         // descriptor refers to.
         s.descriptors.push_back(AtNumber(::open(File(s).c_str(), O_RDONLY), 101));
         return std::string("/dev/fd/101");
     },
     OutputPlace::Descriptor, false},
    {"LinkToProcSelfFd",
     [](Scene& s) {
         s.Pipe(100);
         fs::create_symlink("/proc/self/fd/100", s.folder / "out.kst");
         return (s.folder / "out.kst").string();
     },
     OutputPlace::Descriptor, true},
    {"NamedPipe",
     [](Scene& s) {
         // Neither end is opened, so an answer that relied on a blocking open of the pipe would
         // hang the case.
         EXPECT_EQ(::mkfifo((s.folder / "fifo").c_str(), 0600), 0);
         return (s.folder / "fifo").string();
     },
     OutputPlace::InPlace, true},
};

INSTANTIATE_TEST_SUITE_P(Targets, PlaceKinds, ::testing::ValuesIn(kPlaceRows),
                         [](const ::testing::TestParamInfo<PlaceRow>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace kst
