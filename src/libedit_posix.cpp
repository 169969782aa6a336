// libedit_posix.cpp: libedit's functions, found in the library by name when the editor first
// asks for them.
#include "libedit_posix.h"

#include <dlfcn.h>

namespace {

// The pointers are all null until load_libedit() has returned true, so nothing may be called
// through libedit() before that.
Libedit functions;

template <typename Function>
bool find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

}  // namespace

bool load_libedit() {
    // The initialiser runs once, so a failure is kept too: later calls return false without trying
    // dlopen again.
    static const bool loaded = [] {
        void* library = dlopen(MATMUL_LIBEDIT_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return false;
        Libedit found{};
        // The chain stops at the first name not found; the table filled so far is a local one, and
        // functions stays untouched.
        const bool all =
            find(library, "el_init", found.init) && find(library, "el_end", found.end) &&
            find(library, "el_set", found.set) && find(library, "el_get", found.get) &&
            find(library, "el_wgets", found.wgets) && find(library, "el_wline", found.wline) &&
            find(library, "el_insertstr", found.insertstr) &&
            find(library, "el_winsertstr", found.winsertstr) &&
            find(library, "el_deletestr", found.deletestr) &&
            find(library, "el_cursor", found.cursor) && find(library, "el_resize", found.resize);
        if (!all) {
            dlclose(library);
            return false;
        }
        // The library stays open from here on, because these pointers lead into it.
        functions = found;
        return true;
    }();
    return loaded;
}

const Libedit& libedit() { return functions; }
