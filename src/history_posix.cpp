// history_posix.cpp: reading, adding to and writing the history file.
#include "history_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// A huge file is read from here on only: a thousand entries of 8 KiB each.
constexpr off_t tail_limit = 8 << 20;

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t put = write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

bool write_entries(int fd, const std::vector<std::string>& entries, std::size_t first) {
    std::string text;
    for (std::size_t at = first; at < entries.size(); ++at) text.append(entries[at]).push_back('\n');
    return write_all(fd, text);
}

// Makes each missing folder of path's parent, for the user alone.
void make_parents(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0700);
}

bool is_blank(std::string_view line) {
    return line.find_first_not_of(" \t\r\v\f") == std::string_view::npos;
}

// A new file beside the old one, renamed over it, so that a crash midway leaves the old one.
bool rewrite(HistoryFile& history) {
    std::string temporary = history.path + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) return false;
    bool written = write_entries(fd, history.entries, 0);
    written = close(fd) == 0 && written;
    if (!written || rename(temporary.c_str(), history.path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    history.lines_in_file = history.entries.size();
    return true;
}

}  // namespace

std::string history_path(const char* matmul_history, const char* xdg_state_home, const char* home) {
    if (matmul_history) return matmul_history;
    // A relative XDG_STATE_HOME is to be ignored, as the base directory rules say.
    if (xdg_state_home && xdg_state_home[0] == '/') return std::string(xdg_state_home) + "/matmul/history";
    if (home && home[0] == '/') return std::string(home) + "/.local/state/matmul/history";
    return "";
}

void load_history(HistoryFile& history, bool make_folder) {
    history.entries.clear();
    history.unsaved = 0;
    history.lines_in_file = 0;
    if (history.path.empty()) return;
    if (make_folder) make_parents(history.path);
    int fd = open(history.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno != ENOENT) history.path.clear();
        return;
    }
    struct stat about {};
    if (fstat(fd, &about) != 0 || !S_ISREG(about.st_mode)) {
        close(fd);
        history.path.clear();
        return;
    }
    const off_t start = std::max<off_t>(0, about.st_size - tail_limit);
    std::string text(static_cast<std::size_t>(about.st_size - start), '\0');
    ssize_t got = pread(fd, text.data(), text.size(), start);
    close(fd);
    if (got < 0) {
        history.path.clear();
        return;
    }
    text.resize(static_cast<std::size_t>(got));
    std::size_t at = 0;
    if (start > 0) at = text.find('\n') == std::string::npos ? text.size() : text.find('\n') + 1;
    std::vector<std::string> lines;
    while (at < text.size()) {
        std::size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line(text.data() + at, end - at);
        ++history.lines_in_file;
        if (!is_blank(line) && line.find('\0') == std::string_view::npos) lines.emplace_back(line);
        at = end + 1;
    }
    std::size_t first = lines.size() > history_limit ? lines.size() - history_limit : 0;
    history.entries.assign(lines.begin() + static_cast<std::ptrdiff_t>(first), lines.end());
    // A cut head or a last line without its line end: the next save writes the file anew.
    if (start > 0 || (!text.empty() && text.back() != '\n')) history.lines_in_file = history_limit + 1;
}

bool add_to_history(HistoryFile& history, std::string_view line) {
    // A NUL typed into a line is no text: the file holds one line of text an entry.
    if (is_blank(line) || line.find('\0') != std::string_view::npos ||
        (!history.entries.empty() && history.entries.back() == line))
        return false;
    if (history.entries.size() == history_limit) history.entries.erase(history.entries.begin());
    history.entries.emplace_back(line);
    history.unsaved = std::min(history.unsaved + 1, history.entries.size());
    return true;
}

void save_history(HistoryFile& history) {
    if (history.path.empty() || history.unsaved == 0) return;
    bool saved;
    if (history.lines_in_file + history.unsaved > history_limit) {
        saved = rewrite(history);
    } else {
        int fd = open(history.path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        saved = fd >= 0 && write_entries(fd, history.entries, history.entries.size() - history.unsaved);
        if (fd >= 0) saved = close(fd) == 0 && saved;
        if (saved) history.lines_in_file += history.unsaved;
    }
    history.unsaved = 0;
    if (!saved) history.path.clear();
}
