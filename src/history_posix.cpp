// history_posix.cpp: reading, adding to and writing the history file, in the folder that
// history_path_posix found, held open for the run. Every open is non-blocking and of plain files
// only; every write happens under flock, so that two running programs each keep the other's
// lines; a rewrite goes through a synced temporary file beside the file, renamed over it, with
// the file's mode.
#include "history_posix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "characters.h"
#include "write_all_posix.h"

namespace {

constexpr std::size_t chunk = 1 << 20;  // the file is read in pieces of this size

bool is_blank(std::string_view line) {
    return line.find_first_not_of(" \t\r\v\f") == std::string_view::npos;
}

bool is_entry(std::string_view line) {
    return line.size() <= entry_limit && !is_blank(line) && line.find('\0') == std::string_view::npos;
}

// The entry with its characters, where it is text in the dialogue's encoding; an entry of ASCII
// is its own characters.
HistoryEntry entry_of(std::string bytes) {
    HistoryEntry entry{.bytes = std::move(bytes), .is_text = true, .characters = {}};
    const std::string_view line = entry.bytes;
    if (std::all_of(line.begin(), line.end(), [](char byte) { return (byte & 0x80) == 0; })) return entry;
    for (std::size_t at = 0; at < line.size();) {
        const Decoded decoded = decode_character(line.substr(at));
        if (!decoded.valid) {
            entry.is_text = false;
            entry.characters.clear();
            break;
        }
        entry.characters.push_back(decoded.code);
        at += decoded.size;
    }
    entry.characters.shrink_to_fit();
    return entry;
}

void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// History in memory only from now on.
void forget_file(HistoryFile& history) {
    close_fd(history.folder);
    close_fd(history.known);
    history.path.clear();
    history.name.clear();
}

// A plain file of the user's own, to write: the program never takes over another's file.
bool is_ours(const struct stat& about) {
    return S_ISREG(about.st_mode) && about.st_uid == geteuid() && (about.st_mode & S_IWUSR) != 0;
}

struct Entries {
    std::vector<std::string> newest_first;
    std::size_t lines = 0;  // line ends in the file, up to file_line_limit + 1
};

// The line ends in [from, to) of the file, counted up to stop; stop + 1 where there are more,
// or a read fails.
std::size_t count_lines(int fd, off_t from, off_t to, std::size_t stop) {
    std::string piece;
    std::size_t lines = 0;
    while (from < to && lines <= stop) {
        piece.resize(static_cast<std::size_t>(std::min<off_t>(to - from, static_cast<off_t>(chunk))));
        if (pread(fd, piece.data(), piece.size(), from) != static_cast<ssize_t>(piece.size())) return stop + 1;
        lines += static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '\n'));
        from += static_cast<off_t>(piece.size());
    }
    return std::min(lines, stop + 1);
}

// The last history_limit entries of the file, read from its end, and its lines, counted up to
// file_line_limit + 1: a file of any size costs what its last lines cost. Lines that are no
// entry count as lines all the same.
Entries read_entries(int fd, off_t size) {
    Entries found;
    if (size == 0) return found;
    char last = '\n';
    if (pread(fd, &last, 1, size - 1) != 1) return found;
    const bool open_end = last != '\n';  // the last line has no line end
    std::string carry;        // the end of a line whose start is in an earlier piece
    bool carry_long = false;  // that line is too long to be an entry
    std::size_t line_ends = open_end ? 0 : 1;  // the final line end closes no line after it
    auto take_line = [&](std::string_view line) {
        if (!carry_long && is_entry(line)) found.newest_first.emplace_back(line);
        carry.clear();
        carry_long = false;
    };
    off_t end = size - (open_end ? 0 : 1);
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
            ++line_ends;
            stop = line_end;
        }
        if (found.newest_first.size() == history_limit) {  // the rest is only counted
            line_ends += count_lines(fd, 0, start + static_cast<off_t>(stop), file_line_limit);
            found.lines = std::min(line_ends, file_line_limit + 1);
            return found;
        }
        if (carry.size() + stop > entry_limit) {
            carry_long = true;
            carry.clear();
        } else if (!carry_long) {
            carry.insert(0, piece, 0, stop);
        }
        end = start;
    }
    take_line(carry);  // the file's first line
    found.lines = std::min(line_ends, file_line_limit + 1);
    return found;
}

// The file as this program has now seen it: held open, its size and its lines.
void know(HistoryFile& history, int fd, off_t size, std::size_t lines) {
    if (history.known != fd) close_fd(history.known);
    history.known = fd;
    history.known_size = size;
    history.known_lines = lines;
}

// Opens the file for writing and locks it. A file renamed over meanwhile by another program's
// rewrite is opened again, so that nothing is written into a file already replaced. A file
// made here has its folder synced.
int open_locked(const HistoryFile& history, struct stat& about) {
    constexpr int flags = O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    const char* name = history.name.c_str();
    for (int attempt = 0; attempt < 8; ++attempt) {
        int fd = openat(history.folder, name, flags);
        if (fd < 0 && errno == ENOENT) {
            fd = openat(history.folder, name, flags | O_CREAT | O_EXCL, 0600);
            if (fd < 0 && errno == EEXIST) continue;
            if (fd >= 0) fsync(history.folder);
        }
        if (fd < 0) return -1;
        struct stat now {};
        if (fstat(fd, &about) != 0 || !is_ours(about) || flock(fd, LOCK_EX) != 0) {
            close(fd);
            return -1;
        }
        if (fstatat(history.folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_ino == about.st_ino &&
            now.st_dev == about.st_dev && fstat(fd, &about) == 0)
            return fd;
        close(fd);
    }
    return -1;
}

bool same_file(const struct stat& one, int other) {
    struct stat about {};
    return other >= 0 && fstat(other, &about) == 0 && about.st_ino == one.st_ino && about.st_dev == one.st_dev;
}

// The lines of the locked file: those added to the file this program knows since it saw it,
// or, in a file another program has written anew, all of them.
std::size_t lines_now(const HistoryFile& history, int fd, const struct stat& about) {
    if (same_file(about, history.known) && about.st_size >= history.known_size)
        return history.known_lines + count_lines(fd, history.known_size, about.st_size, file_line_limit);
    return count_lines(fd, 0, about.st_size, file_line_limit);
}

// A temporary file in the file's folder, for the user alone; -1 when none can be made. Its name
// holds the process's number and the clock's nanoseconds, so that two programs' rewrites never
// meet and another user cannot take every name beforehand in a folder open to all.
int make_temporary(const HistoryFile& history, std::string& temporary) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        temporary = history.name + "." + std::to_string(getpid()) + "-" + std::to_string(now.tv_nsec);
        const int fd = openat(history.folder, temporary.c_str(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// The whole file anew: what it holds now (another program's lines among them) and this run's
// unsaved entries, the newest history_limit of them. The folder is synced after the rename.
bool rewrite(HistoryFile& history, int fd, const struct stat& about) {
    const Entries found = read_entries(fd, about.st_size);
    const std::size_t unsaved_first = history.entries.size() - history.unsaved;
    const std::size_t from_file = std::min(found.newest_first.size(), history_limit - history.unsaved);
    std::string text;
    for (std::size_t at = from_file; at-- > 0;) text.append(found.newest_first[at]).push_back('\n');
    for (std::size_t at = unsaved_first; at < history.entries.size(); ++at)
        text.append(history.entries[at].bytes).push_back('\n');
    std::string temporary;
    const int out = make_temporary(history, temporary);
    if (out < 0) return false;
    [[maybe_unused]] const int same_group = fchown(out, about.st_uid, about.st_gid);
    const bool written = fchmod(out, about.st_mode & 07777) == 0 && write_fully(out, text.data(), text.size()) && fsync(out) == 0;
    if (!written || renameat(history.folder, temporary.c_str(), history.folder, history.name.c_str()) != 0) {
        unlinkat(history.folder, temporary.c_str(), 0);
        close(out);
        return false;
    }
    fsync(history.folder);  // the rename itself survives a crash
    know(history, out, static_cast<off_t>(text.size()), from_file + history.unsaved);
    return true;
}

bool append(HistoryFile& history, int fd, const struct stat& about, std::size_t lines) {
    std::string text;
    for (std::size_t at = history.entries.size() - history.unsaved; at < history.entries.size(); ++at)
        text.append(history.entries[at].bytes).push_back('\n');
    if (!write_fully(fd, text.data(), text.size())) {
        [[maybe_unused]] int cut = ftruncate(fd, about.st_size);  // no half entry is left
        return false;
    }
    know(history, fd, about.st_size + static_cast<off_t>(text.size()), lines + history.unsaved);
    return true;
}

// Whether the last byte of the locked file is no line end, so that a line appended would join it.
bool ends_open(int fd, const struct stat& about) {
    char last = '\n';
    return about.st_size > 0 && (pread(fd, &last, 1, about.st_size - 1) != 1 || last != '\n');
}

}  // namespace

void load_history(HistoryFile& history) {
    history.entries.clear();
    history.unsaved = 0;
    history.refusal = HistoryRefusal::None;
    history.refused.clear();
    close_fd(history.folder);
    close_fd(history.known);
    if (history.path.empty()) return;
    HistoryPlace place = find_history_place(history.path, history.base);
    history.folder = place.folder;
    history.name = std::move(place.name);
    history.refusal = place.refusal;
    history.refused = std::move(place.refused);
    if (history.folder < 0) {
        forget_file(history);
        return;
    }
    const int fd = openat(history.folder, history.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) forget_file(history);  // else the first save makes it
        return;
    }
    struct stat about {};
    if (fstat(fd, &about) != 0 || !is_ours(about)) {
        close(fd);
        forget_file(history);
        return;
    }
    Entries found = read_entries(fd, about.st_size);
    history.entries.reserve(found.newest_first.size());
    for (auto line = found.newest_first.rbegin(); line != found.newest_first.rend(); ++line)
        history.entries.push_back(entry_of(std::move(*line)));
    know(history, fd, about.st_size, found.lines);
}

bool add_to_history(HistoryFile& history, std::string_view line) {
    // A NUL typed into a line is no text: the file holds one line of text an entry.
    if (!is_entry(line) || (!history.entries.empty() && history.entries.back().bytes == line)) return false;
    if (history.entries.size() == history_limit) history.entries.erase(history.entries.begin());
    history.entries.push_back(entry_of(std::string(line)));
    history.unsaved = std::min(history.unsaved + 1, history.entries.size());
    return true;
}

void save_history(HistoryFile& history) {
    if (history.path.empty() || history.unsaved == 0) return;
    struct stat about {};
    const int fd = history.folder >= 0 ? open_locked(history, about) : -1;
    bool saved = false;
    if (fd >= 0) {
        // Counted now, under the lock: another program may have added lines or written anew.
        const std::size_t lines = lines_now(history, fd, about);
        if (lines + history.unsaved > file_line_limit || ends_open(fd, about)) {
            saved = rewrite(history, fd, about);
            close(fd);  // and with it the lock
        } else {
            saved = append(history, fd, about, lines);
            flock(fd, LOCK_UN);  // the file stays open as the one this program knows
            if (!saved) close(fd);
        }
    }
    history.unsaved = 0;
    if (!saved) forget_file(history);
}
