// history_posix.cpp: reading, adding to and writing the history file. Every open is
// non-blocking and of plain files only; every write happens under flock, so that two running
// programs each keep the other's lines; a rewrite goes through a synced temporary file beside
// the target, renamed over it, with the target's mode and owner.
#include "history_posix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

constexpr std::size_t chunk = 1 << 20;  // the file is read backwards in pieces of this size

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t put = write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

std::string text_of(const std::vector<std::string>& entries, std::size_t first) {
    std::string text;
    for (std::size_t at = first; at < entries.size(); ++at) text.append(entries[at]).push_back('\n');
    return text;
}

bool is_blank(std::string_view line) {
    return line.find_first_not_of(" \t\r\v\f") == std::string_view::npos;
}

bool is_entry(std::string_view line) {
    return line.size() <= entry_limit && !is_blank(line) && line.find('\0') == std::string_view::npos;
}

bool is_directory(const std::string& path) {
    struct stat about {};
    return stat(path.c_str(), &about) == 0 && S_ISDIR(about.st_mode);
}

// Makes the missing folders of path's parent below base, for the user alone; base must exist.
void make_folders_below(const std::string& base, const std::string& path) {
    if (base.empty() || !is_directory(base) || path.compare(0, base.size(), base) != 0) return;
    for (std::size_t slash = path.find('/', base.size() + 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0700);
}

// A file that is the user's own to write: the program never takes over another's file (run
// with sudo and the user's HOME), nor writes one the user made read-only.
bool is_ours(const struct stat& about) {
    return S_ISREG(about.st_mode) && about.st_uid == geteuid() && (about.st_mode & S_IWUSR) != 0;
}

struct Entries {
    std::vector<std::string> newest_first;
    std::size_t lines = 0;  // lines seen, or above history_limit when the file holds more
};

// The last history_limit entries of the file, read from its end, so that a file of any size
// costs what its last entries cost. Lines that are no entry count as lines all the same.
Entries read_entries(int fd, off_t size) {
    Entries found;
    if (size == 0) return found;
    char last = '\n';
    if (pread(fd, &last, 1, size - 1) != 1) return found;
    // A last line without its line end, or a head left unread: the next save writes anew.
    bool rewrite_wanted = last != '\n';
    std::string carry;        // the end of a line whose start is in an earlier piece
    bool carry_long = false;  // that line is too long to be an entry
    auto take_line = [&](std::string_view line) {
        ++found.lines;
        if (!carry_long && is_entry(line)) found.newest_first.emplace_back(line);
        carry.clear();
        carry_long = false;
    };
    off_t end = size - (last == '\n' ? 1 : 0);  // the final line end closes no line after it
    std::string piece;
    while (end > 0) {
        const off_t start = std::max<off_t>(0, end - static_cast<off_t>(chunk));
        piece.resize(static_cast<std::size_t>(end - start));
        if (pread(fd, piece.data(), piece.size(), start) != static_cast<ssize_t>(piece.size()))
            return {};
        std::size_t stop = piece.size();  // the bytes of piece not yet taken are [0, stop)
        while (found.newest_first.size() < history_limit && stop > 0) {
            const std::size_t line_end = piece.rfind('\n', stop - 1);
            if (line_end == std::string::npos) break;
            take_line(piece.substr(line_end + 1, stop - line_end - 1) + carry);
            stop = line_end;
        }
        if (found.newest_first.size() == history_limit) {
            rewrite_wanted = rewrite_wanted || stop > 0 || start > 0;
            break;
        }
        if (carry.size() + stop > entry_limit) {
            carry_long = true;
            carry.clear();
        } else if (!carry_long) {
            carry.insert(0, piece, 0, stop);
        }
        end = start;
    }
    if (end == 0) take_line(carry);  // the file's first line
    if (rewrite_wanted) found.lines = history_limit + 1;
    return found;
}

// Opens the file for writing and locks it. A file renamed over meanwhile by another program's
// rewrite is opened again, so that nothing is written into a file already replaced.
int open_locked(const std::string& path, struct stat& about) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        int fd = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0) return -1;
        struct stat now {};
        if (fstat(fd, &about) != 0 || !is_ours(about) || flock(fd, LOCK_EX) != 0) {
            close(fd);
            return -1;
        }
        if (stat(path.c_str(), &now) == 0 && now.st_ino == about.st_ino && now.st_dev == about.st_dev &&
            fstat(fd, &about) == 0)
            return fd;
        close(fd);
    }
    return -1;
}

// The whole file anew: what it holds now (another program's lines among them) and this run's
// unsaved entries, the newest history_limit of them.
bool rewrite(HistoryFile& history, int fd, const struct stat& about) {
    Entries found = read_entries(fd, about.st_size);
    std::vector<std::string> kept(found.newest_first.rbegin(), found.newest_first.rend());
    kept.insert(kept.end(), history.entries.end() - static_cast<std::ptrdiff_t>(history.unsaved),
                history.entries.end());
    const std::size_t first = kept.size() > history_limit ? kept.size() - history_limit : 0;
    std::string temporary = history.path + ".XXXXXX";
    int out = mkstemp(temporary.data());
    if (out < 0) return false;
    bool written = fchmod(out, about.st_mode & 07777) == 0 && write_all(out, text_of(kept, first)) &&
                   fsync(out) == 0;
    [[maybe_unused]] int same_owner = fchown(out, about.st_uid, about.st_gid);
    written = close(out) == 0 && written;
    if (!written || rename(temporary.c_str(), history.path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    history.lines_in_file = kept.size() - first;
    return true;
}

bool append(HistoryFile& history, int fd, const struct stat& about) {
    const std::string text = text_of(history.entries, history.entries.size() - history.unsaved);
    if (!write_all(fd, text)) {
        [[maybe_unused]] int cut = ftruncate(fd, about.st_size);  // no half entry is left
        return false;
    }
    history.lines_in_file += history.unsaved;
    return true;
}

}  // namespace

std::string history_path(const char* matmul_history, const char* xdg_state_home, const char* home) {
    if (matmul_history) return matmul_history;
    const std::string base = history_base(matmul_history, xdg_state_home, home);
    if (base.empty()) return "";
    const bool in_state_home = xdg_state_home && base == xdg_state_home;
    return base + (in_state_home ? "/matmul/history" : "/.local/state/matmul/history");
}

std::string history_base(const char* matmul_history, const char* xdg_state_home, const char* home) {
    if (matmul_history) return "";
    // A relative XDG_STATE_HOME is to be ignored, as the base directory rules say.
    if (xdg_state_home && xdg_state_home[0] == '/') return xdg_state_home;
    if (home && home[0] == '/') return home;
    return "";
}

void load_history(HistoryFile& history) {
    history.entries.clear();
    history.unsaved = 0;
    history.lines_in_file = 0;
    if (history.path.empty()) return;
    make_folders_below(history.made_below, history.path);
    // A link stays a link: the file is its target, which gets the lines.
    if (char* target = realpath(history.path.c_str(), nullptr)) {
        history.path = target;
        std::free(target);
    }
    int fd = open(history.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        std::size_t slash = history.path.rfind('/');
        if (errno != ENOENT || slash == std::string::npos ||
            !is_directory(slash == 0 ? "/" : history.path.substr(0, slash)))
            history.path.clear();
        return;
    }
    struct stat about {};
    if (fstat(fd, &about) != 0 || !is_ours(about)) {
        close(fd);
        history.path.clear();
        return;
    }
    Entries found = read_entries(fd, about.st_size);
    close(fd);
    history.entries.assign(found.newest_first.rbegin(), found.newest_first.rend());
    history.lines_in_file = found.lines;
}

bool add_to_history(HistoryFile& history, std::string_view line) {
    // A NUL typed into a line is no text: the file holds one line of text an entry.
    if (!is_entry(line) || (!history.entries.empty() && history.entries.back() == line)) return false;
    if (history.entries.size() == history_limit) history.entries.erase(history.entries.begin());
    history.entries.emplace_back(line);
    history.unsaved = std::min(history.unsaved + 1, history.entries.size());
    return true;
}

void save_history(HistoryFile& history) {
    if (history.path.empty() || history.unsaved == 0) return;
    struct stat about {};
    const int fd = open_locked(history.path, about);
    bool saved = false;
    if (fd >= 0) {
        saved = history.lines_in_file + history.unsaved > history_limit ? rewrite(history, fd, about)
                                                                        : append(history, fd, about);
        close(fd);  // and with it the lock
    }
    history.unsaved = 0;
    if (!saved) history.path.clear();
}
