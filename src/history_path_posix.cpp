// history_path_posix.cpp: the way to the history file. It is walked from the base's descriptor
// one folder at a time, never through a link below it and only through folders of the effective
// user's, so that a program run as root with a user's HOME neither follows the user's links nor
// makes folders in the user's home. The folder that holds the file stays open for the run, and
// every later open, the rewrite's temporary file and its rename happen in it.
#include "history_path_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <string_view>
#include <utility>

namespace {

// The default file below each base: XDG_STATE_HOME's and HOME's.
constexpr std::string_view in_state_home = "/matmul/history";
constexpr std::string_view in_home = "/.local/state/matmul/history";

bool is_users(const struct stat& about) { return about.st_uid == geteuid(); }

void refuse(HistoryPlace& place, HistoryRefusal why, std::string_view refused) {
    place.refusal = why;
    place.refused = refused;
}

int open_folder_at(int parent, const char* name) {
    return openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The folder name in parent (the user's), made for the user alone where it is missing; -1 where
// it is a link or not the user's (the refusal says so), or cannot be opened or made (so can
// NotMade). shown is its path, for the notice. With Walk::Look a missing folder is not made:
// place.to_be_made says whether it could be.
int open_folder_below(HistoryPlace& place, int parent, const std::string& name, std::string_view shown,
                      Walk walk) {
    int fd = open_folder_at(parent, name.c_str());
    if (fd < 0 && errno == ENOENT) {
        if (walk == Walk::Look) {
            if (faccessat(parent, ".", W_OK | X_OK, AT_EACCESS) == 0)
                place.to_be_made = true;
            else
                refuse(place, HistoryRefusal::NotMade, shown);
            return -1;
        }
        if (mkdirat(parent, name.c_str(), 0700) == 0) {
            fsync(parent);  // the new folder's entry
        } else if (errno != EEXIST) {
            refuse(place, HistoryRefusal::NotMade, shown);
            return -1;
        }
        fd = open_folder_at(parent, name.c_str());
    }
    struct stat about {};
    if (fd < 0) {  // with O_NOFOLLOW and O_DIRECTORY a link fails as no folder does
        if (fstatat(parent, name.c_str(), &about, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(about.st_mode))
            refuse(place, HistoryRefusal::Link, shown);
        return -1;
    }
    if (fstat(fd, &about) != 0 || !is_users(about)) {
        refuse(place, HistoryRefusal::NotYours, shown);
        close(fd);
        return -1;
    }
    return fd;
}

bool is_roots_or_users(const struct stat& about) { return about.st_uid == 0 || is_users(about); }

// The folder at path, walked one name at a time from the root (or, for a relative path, from the
// folder from): a link on the way is followed only where it is root's or the user's own, and
// every folder walked must be root's or the user's, so that no other user can turn the way
// somewhere else (a HOME that is another user's link to root's home, say). -1 where a link or a
// folder on the way is refused (the refusal says which) or the folder is missing.
int open_walked(HistoryPlace& place, int from, const std::string& path, std::string walked) {
    constexpr int links_limit = 40;
    int links = 0;
    std::string rest = path;
    if (path[0] == '/') walked.clear();  // the way so far, for the notice
    int folder = path[0] == '/' ? open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                : openat(from, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (std::size_t at = 0; folder >= 0;) {
        while (at < rest.size() && rest[at] == '/') ++at;
        if (at == rest.size()) return folder;
        const std::size_t end = std::min(rest.find('/', at), rest.size());
        const std::string name = rest.substr(at, end - at);
        std::string shown = walked;
        shown.append("/").append(name);
        struct stat about {};
        if (fstatat(folder, name.c_str(), &about, AT_SYMLINK_NOFOLLOW) != 0) break;
        if (S_ISLNK(about.st_mode)) {
            if (!is_roots_or_users(about)) {
                refuse(place, HistoryRefusal::Link, shown);
                break;
            }
            std::string target(PATH_MAX, '\0');
            const ssize_t size = readlinkat(folder, name.c_str(), target.data(), target.size());
            if (size <= 0 || static_cast<std::size_t>(size) == target.size() || ++links > links_limit) break;
            target.resize(static_cast<std::size_t>(size));
            target.append(rest, end);
            rest = std::move(target);
            at = 0;
            if (rest[0] == '/') {
                close(folder);
                folder = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                walked.clear();
            }
            continue;
        }
        const int below = open_folder_at(folder, name.c_str());
        close(folder);
        folder = below;
        if (folder < 0 || fstat(folder, &about) != 0) break;
        if (!is_roots_or_users(about)) {
            refuse(place, HistoryRefusal::NotYours, shown);
            break;
        }
        walked = shown;
        at = end;
    }
    if (folder >= 0) close(folder);
    return -1;
}

// XDG_STATE_HOME where it is missing: made, with the folders above it that are missing too,
// each in a folder of the user's that the walk's rules reach. -1 where a folder cannot be made
// or the way is refused (the refusal says which), and with Walk::Look, where it is still to be
// made.
int open_made_base(HistoryPlace& place, const std::string& base, Walk walk) {
    std::string folder_path = base;
    while (folder_path.size() > 1 && folder_path.back() == '/') folder_path.pop_back();
    const std::size_t slash = folder_path.rfind('/');
    const std::string name = slash == std::string::npos ? "" : folder_path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        refuse(place, HistoryRefusal::NotMade, base);
        return -1;
    }
    const std::string parent_path = slash == 0 ? "/" : folder_path.substr(0, slash);
    int parent = open_walked(place, AT_FDCWD, parent_path, "");
    if (parent < 0 && place.refusal == HistoryRefusal::None)
        parent = open_made_base(place, parent_path, walk);
    if (parent < 0) return -1;
    struct stat about {};
    if (fstat(parent, &about) != 0 || !is_users(about)) {
        refuse(place, HistoryRefusal::NotYours, parent_path);
        close(parent);
        return -1;
    }
    const int folder = open_folder_below(place, parent, name, folder_path, walk);
    close(parent);
    if (folder < 0 && place.refusal == HistoryRefusal::None && !place.to_be_made)
        refuse(place, HistoryRefusal::NotMade, folder_path);  // a file in its place, say
    return folder;
}

// The base, XDG_STATE_HOME or HOME, which must be the user's, and the folders of path below it;
// the folder that is to hold the file, or -1. place.name is then the file's name in it. HOME
// must exist; XDG_STATE_HOME is made where it is missing. A base whose file is its own
// matmul/history is XDG_STATE_HOME, as history_path makes them: HOME's lies below .local/state.
int open_default_folder(HistoryPlace& place, const std::string& path, const std::string& base,
                        Walk walk) {
    if (path.size() <= base.size() || path.compare(0, base.size(), base) != 0) return -1;
    int folder = open_walked(place, AT_FDCWD, base, "");
    if (folder < 0 && place.refusal == HistoryRefusal::None && path == base + std::string(in_state_home))
        folder = open_made_base(place, base, walk);
    struct stat about {};
    if (folder < 0) return -1;  // no home, the way to it refused, or still to be made
    if (fstat(folder, &about) != 0 || !is_users(about)) {
        refuse(place, HistoryRefusal::NotYours, base);
        close(folder);
        return -1;
    }
    std::size_t start = base.size();
    for (;;) {
        while (start < path.size() && path[start] == '/') ++start;
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end == path.size()) break;
        const int below = open_folder_below(place, folder, path.substr(start, end - start),
                                            std::string_view(path).substr(0, end), walk);
        close(folder);
        if (below < 0) return -1;
        folder = below;
        start = end;
    }
    place.name = path.substr(start);
    return folder;
}

// A file the user may write: one made read-only, or another's that the user cannot write, is
// left alone without a word.
bool is_writable(int folder, const std::string& name, const struct stat& about) {
    return (about.st_mode & S_IWUSR) != 0 && faccessat(folder, name.c_str(), R_OK | W_OK, AT_EACCESS) == 0;
}

// The file of name in folder, whose path is shown, as the rules allow it: a plain file of the
// user's, no file yet, or a link of the user's to such a file, in folders of the user's. link
// is the link followed to get here, or "". The folder the file finally stands in, its name there
// in place.name, or -1. folder is taken over.
int checked_place(HistoryPlace& place, int folder, std::string_view folder_shown, const std::string& name,
                  std::string_view shown, std::string_view link) {
    struct stat about {}, folder_about {};
    const bool found = fstatat(folder, name.c_str(), &about, AT_SYMLINK_NOFOLLOW) == 0;
    const bool missing = !found && errno == ENOENT;
    // No plain file, or one that cannot be written: no place, and not a word.
    if (name.empty() || (!found && !missing) ||
        (found && !S_ISLNK(about.st_mode) && (!S_ISREG(about.st_mode) || !is_writable(folder, name, about)))) {
        close(folder);
        return -1;
    }
    if (fstat(folder, &folder_about) != 0 || !is_users(folder_about)) {
        refuse(place, HistoryRefusal::NotYours, folder_shown);
    } else if (missing && !link.empty()) {
        refuse(place, HistoryRefusal::Link, link);  // a link to nothing: nothing is made there
    } else if (found && S_ISLNK(about.st_mode) && (!link.empty() || !is_users(about))) {
        refuse(place, HistoryRefusal::Link, shown);  // a link to a link, or another's link
    } else if (found && S_ISREG(about.st_mode) && !is_users(about)) {
        refuse(place, HistoryRefusal::NotYours, shown);
    } else if (found && S_ISLNK(about.st_mode)) {
        // A link of the user's own stays a link, and its target gets the lines.
        std::string target(PATH_MAX, '\0');
        const ssize_t size = readlinkat(folder, name.c_str(), target.data(), target.size());
        if (size <= 0 || static_cast<std::size_t>(size) == target.size()) {
            close(folder);
            return -1;
        }
        target.resize(static_cast<std::size_t>(size));
        const std::size_t slash = target.rfind('/');
        const bool absolute = target[0] == '/';
        const std::string target_folder = slash == std::string::npos ? "."
                                          : slash == 0               ? "/"
                                                                     : target.substr(0, slash);
        const std::string in = std::string(folder_shown) + "/";
        const int held = open_walked(place, folder, target_folder, std::string(folder_shown));
        close(folder);
        if (held < 0) return -1;
        return checked_place(place, held,
                             slash == std::string::npos ? std::string(folder_shown)
                             : absolute                 ? target_folder
                                                        : in + target_folder,
                             target.substr(slash == std::string::npos ? 0 : slash + 1),
                             absolute ? target : in + target, shown);
    } else {
        place.name = name;
        return folder;
    }
    close(folder);
    return -1;
}

}  // namespace

std::string history_path(const char* matmul_history, const char* xdg_state_home, const char* home) {
    if (matmul_history) return matmul_history;
    const std::string base = history_base(matmul_history, xdg_state_home, home);
    if (base.empty()) return "";
    const bool state_home = xdg_state_home && base == xdg_state_home;
    return base + std::string(state_home ? in_state_home : in_home);
}

std::string history_base(const char* matmul_history, const char* xdg_state_home, const char* home) {
    if (matmul_history) return "";
    // A relative XDG_STATE_HOME is to be ignored, as the base directory rules say.
    if (xdg_state_home && xdg_state_home[0] == '/') return xdg_state_home;
    if (home && home[0] == '/') return home;
    return "";
}

HistoryPlace find_history_place(const std::string& path, const std::string& base, Walk walk) {
    HistoryPlace place;
    if (!base.empty()) {
        const int folder = open_default_folder(place, path, base, walk);
        if (folder < 0) return place;
        const std::string name = place.name;
        place.folder = checked_place(place, folder, std::string_view(path).substr(0, path.rfind('/')), name,
                                     path, "");
        return place;
    }
    const std::size_t slash = path.rfind('/');
    const std::string folder_path = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int folder = open_walked(place, AT_FDCWD, folder_path, folder_path[0] == '/' ? "" : ".");
    if (folder < 0) return place;
    place.folder = checked_place(place, folder, folder_path, path.substr(slash + 1), path, "");
    return place;
}

std::string history_file_in_use(const std::string& path, const std::string& base) {
    if (path.empty()) return "";
    const HistoryPlace place = find_history_place(path, base, Walk::Look);
    if (place.folder >= 0) close(place.folder);
    return place.folder >= 0 || place.to_be_made ? path : "";
}
