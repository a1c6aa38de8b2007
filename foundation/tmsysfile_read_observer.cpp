/*
 * Keeps one observer per thread in a thread-local shared pointer and passes the file layer's notes
 * on to it. Current and Exchange read and swap that pointer, which relay uses to install an
 * observer and later restore the previous one. Each note function does nothing when no observer is
 * current.
 */
#include "foundation/tmsysfile_read_observer.h"

#include <utility>

namespace {

// The shared pointer keeps the observer alive while it is current on this thread, even after other
// owners let go of it.
thread_local tmsysfile_read_observer::link t_current_observer;

}  // namespace

tmsysfile_read_observer::link tmsysfile_read_observer::Current() {
    return t_current_observer;
}

tmsysfile_read_observer::link tmsysfile_read_observer::Exchange(link target) {
    // The previous observer is returned by value so the caller can put it back later, as relay's
    // destructor does.
    return std::exchange(t_current_observer, std::move(target));
}

namespace tmsysfile_read_notes {

bool Active() {
    return t_current_observer != nullptr;
}

void File(const tmfilename& path, const tmsysfile_file_read& read) {
    if (t_current_observer) t_current_observer->File(path, read);
}

void Entry(const tmfilename& path) {
    // Unlike the other notes, an empty path is dropped here and never reaches the observer.
    if (t_current_observer && !path.IsEmpty()) t_current_observer->Entry(path);
}

void Listing(const tmfilename& folder, std::u16string_view pattern, int32_t depth,
             const tmlist<tmfilename>& names) {
    if (t_current_observer) t_current_observer->Listing(folder, pattern, depth, names);
}

void Resolved(const tmfilename& folder, std::u16string_view name, const tmfilename& found) {
    if (t_current_observer) t_current_observer->Resolved(folder, name, found);
}

}  // namespace tmsysfile_read_notes
