/*
 * Undoes or finishes the commits that ended runs left in the folders a run writes, keeps the
 * journals it cannot settle that way, and later settles them on request. RecoverRunJournals looks
 * in each locked folder and in the linked airport folders below the output folders. It recovers
 * each journal once, within a scope built from the locks, and logs every outcome. For each journal
 * it keeps, it records its targets by folder identity (bound) and, for an unreadable one, the
 * journal's own folder (bound_folders). Binding and BindingFolder answer from those records, and
 * SettleRunJournals takes the same locks and that result to settle every kept journal.
 */
#include "converter/tmairport_pd_run_journals.h"

#include <algorithm>
#include <cerrno>

#include "foundation/tmsyslog.h"
#include "storage/tmsysfile_folder.h"

namespace {

// Every line that recovery and settling log goes to this one channel.
constexpr tmhashname kRunJournalsChannel = "zuz_oz";
// How many files a line names before it counts the rest.
constexpr uint64_t kFilesNamed = 20;

void AppendQuoted(tmstring16& text, std::u16string_view path) {
    text.AppendString8("'");
    text.AppendString16(path);
    text.AppendString8("'");
}

void AppendFileCount(tmstring16& text, uint64_t n) {
    text.AppendString8(tmstring8::InitFromUint64(n).View());
}

// The lines name a journal's label as its group gave it, UTF-8.
tmstring16 LabelText(const tmstring8& label) {
    // An empty label still gives the lines a subject after "the commit of".
    return label.IsEmpty() ? tmstring16::InitFromCString("an unknown group of files")
                           : tmstring16::InitFromUtf8(label.View());
}

// The folder's identity now (links followed); false when it cannot be opened.
bool FolderIdentity(const tmfilename& folder, tmsysfile_identity& identity) {
    tmsysfile_folder opened;
    // An empty folder, as GetFolder gives for a bare file name, stands for the current folder.
    return opened.Open(folder.IsEmpty() ? tmfilename::FromView(u"./") : folder) && opened.Identity(identity);
}

// The folder one level above (lexically), '/' last; empty above the root.
tmfilename LexicalParentFolder(const tmfilename& folder) {
    // The trailing '/' is stripped first so that GetFolder gives the parent and not the folder
    // itself: "a/b/c/" becomes "a/b/c" and then "a/b/"; "/" strips to empty, which ends the climb
    // in BindingFolder.
    tmfilename path = tmfilename::InitNormalized(folder.View());
    while (!path.IsEmpty() && path[path.Length() - 1] == u'/')
        path = tmfilename::FromView(path.View().substr(0, path.Length() - 1));
    return path.IsEmpty() ? tmfilename() : path.GetFolder();
}

// "<n> are another file now, left as they are: 'a', 'b' and 3 more" for the files of the state (one: the
// words for a single file).
void AppendNamed(tmstring16& text, const tmlist<tmsysfile_recovered_file>& files,
                 tmsysfile_recovered_file::state what, const char* one, const char* many) {
    // Only files of the asked state are counted; the post-increment names the first kFilesNamed of
    // them and counts the rest.
    uint64_t count = 0;
    tmstring16 names;
    for (const tmsysfile_recovered_file& file : files) {
        if (file.what != what) continue;
        if (count++ < kFilesNamed) {
            if (count > 1) names.AppendString8(", ");
            AppendQuoted(names, file.target.View());
        }
    }
    if (count == 0) return;
    // Nothing is appended when no file has the state, so the caller can chain calls for several
    // states.
    text.AppendString8("; ");
    AppendFileCount(text, count);
    text.AppendString8(count == 1 ? one : many);
    text.AppendString16(names.View());
    if (count > kFilesNamed) {
        text.AppendString8(" and ");
        AppendFileCount(text, count - kFilesNamed);
        text.AppendString8(" more");
    }
}

// What an undone commit's files hold now: "its 14 files are put back as the earlier run left them", or the
// count of each state, true for any journal (one older than a later commit, one whose files never existed).
tmstring16 UndoneText(const tmsysfile_journal_recovery& r) {
    // Indexed by each file's state, so every state must be at most kUnknown.
    uint64_t counts[tmsysfile_recovered_file::kUnknown + 1] = {};
    for (const tmsysfile_recovered_file& file : r.files) ++counts[file.what];
    const uint64_t total = r.files.Count();
    const uint64_t put_back = counts[tmsysfile_recovered_file::kPutBack];
    const bool one = total == 1;
    tmstring16 text;
    // When every file is put back, the line says only that: "its 1 file is put back…" or "its 14
    // files are put back…".
    if (put_back == total && one) {
        text.AppendString8("its 1 file is put back as the earlier run left it");
        return text;
    }
    if (put_back == total) {
        text.AppendString8("its ");
        AppendFileCount(text, total);
        text.AppendString8(" files are put back as the earlier run left them");
        return text;
    }
    // Partial: with 10 of 14 put back this reads "10 of its 14 files are put back as the earlier
    // run left them"; with none, "none of its 14 files is put back".
    if (put_back > 0) {
        AppendFileCount(text, put_back);
        text.AppendString8(" of its ");
        AppendFileCount(text, total);
        text.AppendString8(put_back == 1 ? " files is put back as the earlier run left it"
                                         : " files are put back as the earlier run left them");
    } else {
        text.AppendString8(one ? "its 1 file is not put back" : "none of its ");
        if (!one) {
            AppendFileCount(text, total);
            text.AppendString8(" files is put back");
        }
    }
    struct held {
        tmsysfile_recovered_file::state what;
        const char* one;
        const char* many;
    };
    const held kept[] = {
        {tmsysfile_recovered_file::kAsBefore, " was as the earlier run left it already",
         " were as the earlier run left them already"},
        {tmsysfile_recovered_file::kFinished, " holds what that run wrote, its earlier content gone",
         " hold what that run wrote, their earlier content gone"},
    };
    // After a put-back phrase the kept counts follow with ", "; after "none of its…" the first one
    // follows with ": ", as in "none of its 3 files is put back: 2 were as the earlier run left
    // them already".
    bool first = put_back == 0;
    for (const held& h : kept) {
        if (counts[h.what] == 0) continue;
        text.AppendString8(first ? ": " : ", ");
        first = false;
        AppendFileCount(text, counts[h.what]);
        text.AppendString8(counts[h.what] == 1 ? h.one : h.many);
    }
    // Files that are another file now or missing are named one by one (up to kFilesNamed), each
    // group after "; ".
    AppendNamed(text, r.files, tmsysfile_recovered_file::kOther,
                " is another file now, neither that run's nor the earlier one, left as it is: ",
                " are another file now, neither that run's nor the earlier one, left as they are: ");
    AppendNamed(text, r.files, tmsysfile_recovered_file::kMissing,
                " is missing, left so: ", " are missing, left so: ");
    return text;
}

// What a settled journal's file holds, as it stays.
const char* HeldText(tmsysfile_recovered_file::state what) {
    // Any state not listed, such as kUnknown, reads "is as it is".
    switch (what) {
        case tmsysfile_recovered_file::kFinished:
            return "holds what that run wrote";
        case tmsysfile_recovered_file::kAsBefore:
            return "holds the earlier content";
        case tmsysfile_recovered_file::kOther:
            return "holds another file";
        case tmsysfile_recovered_file::kMissing:
            return "is missing";
        default:
            break;
    }
    return "is as it is";
}

// The scope of a run's recoveries: the folders it writes (held, or written unlocked), which its configuration
// names, and the airport folders below its output folders that are links to folders elsewhere (linked), taken
// for the moment; nothing else.
tmsysfile::recovery_scope ScopeOf(const tmlist<tmsysfile_folder_lock>& locks,
                                  const tmlist<tmsysfile_identity>& linked) {
    // Only the folders named here may be taken by a recovery; take_others is off, so no folder
    // outside the run's own is touched.
    tmsysfile::recovery_scope scope;
    scope.take_others = false;
    scope.reached = linked;
    for (const tmsysfile_folder_lock& lock : locks) {
        tmsysfile_identity id;
        // A lock folder whose identity cannot be read now is left out of the scope altogether.
        if (!FolderIdentity(lock.Folder(), id)) continue;
        if (lock.IsHeld()) {
            scope.held.Add(id);
        } else {
            scope.unlocked.Add(id);
        }
    }
    return scope;
}

// Adds the folders one and two levels below folder that are reached through a link of this user's or
// root's (an airport folder, or a country folder, kept on another disk), resolved: a commit makes each such
// airport folder a root of its own, with a copy of its journal. Another user's link leads where that user
// chose, and no commit of this user's goes through it.
void LinkedFoldersBelow(const tmfilename& folder, tmlist<tmfilename>& linked) {
    // A folder that cannot be opened or listed yields nothing below it.
    const auto list = [](const tmfilename& path, tmlist<tmfilename>& folders, tmlist<tmfilename>& links) {
        tmsysfile_folder opened;
        return opened.Open(path) && opened.ListFolders(folders, links);
    };
    const auto add_linked = [&](const tmfilename& path) {
        // Each folder is added once, by its resolved path; a path that does not resolve is
        // skipped.
        if (tmsysfile::IsLinkOfAnotherUser(path) || !tmsysfile::IsFolder(path)) return false;
        const tmfilename resolved = tmsysfile::ResolveFolder(path);
        if (resolved.IsEmpty() || std::find(linked.begin(), linked.end(), resolved) != linked.end())
            return false;
        linked.Add(resolved);
        return true;
    };
    // name as a folder of parent ('/' last).
    const auto in = [](const tmfilename& parent, const tmfilename& name) {
        tmfilename path = parent.ConcatFilename(name);
        path.AppendChar(u'/');
        return path;
    };
    tmfilename base = folder;
    // The '/' makes in() put names inside base rather than beside it.
    if (base.IsEmpty() || base[base.Length() - 1] != u'/') base.AppendChar(u'/');
    tmlist<tmfilename> folders;
    tmlist<tmfilename> links;
    if (!list(base, folders, links)) return;
    // A link at the first level: if it is added, every folder and link directly below it is added
    // too, since they are reached through it.
    for (const tmfilename& link : links) {
        const tmfilename path = in(base, link);
        if (!add_linked(path)) continue;
        // Everything below a linked folder is reached through its link.
        tmlist<tmfilename> below;
        tmlist<tmfilename> below_links;
        if (!list(path, below, below_links)) continue;
        for (const tmfilename& name : below) add_linked(in(path, name));
        for (const tmfilename& name : below_links) add_linked(in(path, name));
    }
    // A real folder at the first level (a country folder): only the links directly below it count;
    // the real folders there are not added.
    for (const tmfilename& name : folders) {
        const tmfilename path = in(base, name);
        tmlist<tmfilename> below;
        tmlist<tmfilename> below_links;
        if (!list(path, below, below_links)) continue;
        for (const tmfilename& link : below_links) add_linked(in(path, link));
    }
}

}  // namespace

// With no files left, the journal was refused or unreadable, so its reason is given; otherwise the
// line names only the journal, and WhyInDetail lists the files.
tmstring16 tmairport_pd_kept_journal::Why() const {
    tmstring16 text;
    if (left.IsEmpty()) {
        text.AppendString8("the journal ");
        AppendQuoted(text, journal.View());
        text.AppendString8(" of an ended run's commit is not undone: ");
        text.AppendString16(tmstring16::InitFromUtf8(reason.View()).View());
        return text;
    }
    text.AppendString8("the commit of an ended run left files of it that are not put back (journal ");
    AppendQuoted(text, journal.View());
    text.AppendString8(")");
    return text;
}

// Unreadable is checked first, then refused (no files left), then files that could not be put
// back, each with its own detail.
tmstring16 tmairport_pd_kept_journal::FoundText() const {
    tmstring16 text;
    if (unreadable) {
        text.AppendString8("it could not be read: ");
        text.AppendString16(tmstring16::InitFromUtf8(reason.View()).View());
    } else if (left.IsEmpty()) {
        text.AppendString8("it was not undone: ");
        text.AppendString16(tmstring16::InitFromUtf8(reason.View()).View());
    } else {
        text.AppendString8("not every file of it could be put back: ");
        text.AppendString16(LeftText(left).View());
    }
    return text;
}

// Tells how the kept journal can go, by the kind of refusal RecoverJournal reported; any other
// kind falls to the settling words.
tmstring16 tmairport_pd_kept_journal::WayOut() const {
    tmstring16 text;
    switch (refused) {
        case tmsysfile_journal_recovery::kOutside:
            text.AppendString8("a run of a configuration that names ");
            AppendQuoted(text, folder.View());
            text.AppendString8(" undoes it, or settles it with --settle-journals");
            break;
        case tmsysfile_journal_recovery::kHeld:
            text.AppendString8("the first run that can take ");
            AppendQuoted(text, folder.View());
            text.AppendString8(" undoes it, or settles it with --settle-journals");
            break;
        case tmsysfile_journal_recovery::kWriterRuns:
            text.AppendString8(
                "the first run after its writer has ended undoes it, or settles it with "
                "--settle-journals");
            break;
        case tmsysfile_journal_recovery::kWriterUnseen:
            text.AppendString8("once ");
            // Where no writer was recorded, the line says "its writer".
            text.AppendString8(writer.IsEmpty() ? "its writer" : writer.View());
            text.AppendString8(" has ended, --settle-journals takes it for ended and undoes its commit");
            break;
        default:
            text.AppendString8("--settle-journals keeps its files as they are now and removes it");
            break;
    }
    return text;
}

tmstring16 tmairport_pd_kept_journal::WhyInDetail() const {
    // The detailed form names each left file through LeftText instead of only the journal.
    if (left.IsEmpty()) return Why();
    tmstring16 text = tmstring16::InitFromCString("files of an ended run's commit are not put back: ");
    text.AppendString16(LeftText(left).View());
    return text;
}

// A file is bound when a kept journal names it, or when an unreadable kept journal lies in its own
// folder; null when nothing is kept.
const tmairport_pd_kept_journal* tmairport_pd_run_journals::Binding(const tmfilename& path) const {
    if (kept.IsEmpty()) return nullptr;
    const tmfilename folder = path.GetFolder().IsEmpty() ? tmfilename::FromView(u"./") : path.GetFolder();
    tmsysfile_identity id;
    const bool known = FolderIdentity(folder, id);
    // The resolved path is worked out only when the folder cannot be opened, and it is then
    // compared only with targets whose folders could not be opened at recovery either (zero
    // identity).
    const tmfilename resolved = known ? tmfilename() : tmsysfile::ResolveFolder(folder);
    const tmfilename name = path.GetFileName();
    for (const bound_file& file : bound) {
        const bool same_folder =
            known ? file.folder == id : file.folder == tmsysfile_identity{} && file.resolved == resolved;
        if (same_folder && file.name == name) return &kept[file.journal];
    }
    // An unreadable journal binds every file of its folder, but only when that folder can be
    // opened now.
    if (known) {
        for (const bound_folder& unread : bound_folders) {
            if (unread.folder == id) return &kept[unread.journal];
        }
    }
    return nullptr;
}

// A folder is bound when any kept target lies in it, matched by identity or, when it cannot be
// opened, by resolved path.
const tmairport_pd_kept_journal* tmairport_pd_run_journals::BindingFolder(const tmfilename& folder) const {
    if (kept.IsEmpty()) return nullptr;
    tmsysfile_identity id;
    if (FolderIdentity(folder, id)) {
        for (const bound_file& file : bound) {
            if (file.folder == id) return &kept[file.journal];
        }
    } else {
        const tmfilename resolved = tmsysfile::ResolveFolder(folder);
        for (const bound_file& file : bound) {
            if (file.folder == tmsysfile_identity{} && file.resolved == resolved) return &kept[file.journal];
        }
    }
    // An unreadable journal in the folder or one or two levels above it.
    tmfilename level = folder;
    // Checks the folder, its parent and its grandparent: for "out/de/eddf/" that is
    // "out/de/eddf/", then "out/de/", then "out/", so an unreadable journal binds the two levels
    // of country and airport folders below it.
    for (int up = 0; up < 3 && !level.IsEmpty(); ++up, level = LexicalParentFolder(level)) {
        tmsysfile_identity level_id;
        if (!FolderIdentity(level, level_id)) continue;
        for (const bound_folder& unread : bound_folders) {
            if (unread.folder == level_id) return &kept[unread.journal];
        }
    }
    return nullptr;
}

// One "; "-separated phrase per file: what it is now, where its earlier content went, and the
// system's error for a file that could not be put back.
tmstring16 LeftText(const tmlist<tmsysfile_recovered_file>& files) {
    tmstring16 text;
    for (const tmsysfile_recovered_file& file : files) {
        if (!text.IsEmpty()) text.AppendString8("; ");
        AppendQuoted(text, file.target.View());
        switch (file.what) {
            case tmsysfile_recovered_file::kOther:
                text.AppendString8(
                    " is another file now, neither that run's nor the earlier one, left as it is");
                break;
            case tmsysfile_recovered_file::kMissing:
                text.AppendString8(" is missing, left so");
                break;
            default:
                text.AppendString8(" is that run's");
                break;
        }
        if (!file.earlier.IsEmpty()) {
            text.AppendString8(", its earlier content is in ");
            AppendQuoted(text, file.earlier.View());
        } else if (file.what == tmsysfile_recovered_file::kNotPutBack) {
            text.AppendString8(", its earlier content is lost");
        }
        if (file.what == tmsysfile_recovered_file::kNotPutBack && file.error != 0) {
            text.AppendString8(" (");
            text.AppendString8(tmsysfile::ErrorText(file.error).View());
            text.AppendString8(")");
        }
    }
    return text;
}

// whose completes the phrase, as in "is that run's"; EEXIST marks a target that is another file
// now, so that error is told in words rather than as system text.
tmstring16 NotPutBackText(const tmlist<tmsysfile_unrestored_file>& files, const char* whose) {
    tmstring16 text;
    for (const tmsysfile_unrestored_file& file : files) {
        if (!text.IsEmpty()) text.AppendString8("; ");
        AppendQuoted(text, file.target.View());
        if (file.error == EEXIST) {
            text.AppendString8(" is another file now, neither ");
            text.AppendString8(whose);
            text.AppendString8(" nor the earlier one");
        } else {
            text.AppendString8(" is ");
            text.AppendString8(whose);
        }
        if (file.earlier.IsEmpty()) {
            text.AppendString8(", its earlier content is lost");
        } else {
            text.AppendString8(", its earlier content is in ");
            AppendQuoted(text, file.earlier.View());
        }
        if (file.error != 0 && file.error != EEXIST) {
            text.AppendString8(" (");
            text.AppendString8(tmsysfile::ErrorText(file.error).View());
            text.AppendString8(")");
        }
    }
    return text;
}

tmairport_pd_run_journals RecoverRunJournals(const tmlist<tmsysfile_folder_lock>& locks,
                                             const tmlist<tmfilename>& output_folders, bool settling) {
    tmairport_pd_run_journals journals;
    // A commit keeps copies of its journal in several folders; each copy met is recorded so that
    // one commit is recovered once.
    tmlist<tmfilename> handled;  // every copy of the journals recovered so far
    // The journals in the run's folders, then those in the airport folders below its output folders reached
    // through a link, where a commit keeps a copy of its own: one killed between its copies may have left no
    // other there.
    tmlist<tmfilename> folders;
    // The lock folders come first, so the entries from locks.Count() onwards are exactly the
    // linked folders added below.
    for (const tmsysfile_folder_lock& lock : locks) folders.Add(lock.Folder());
    tmlist<tmfilename> outputs;
    // Outputs and lock folders are compared resolved, so two spellings of one output folder still
    // match.
    for (const tmfilename& output : output_folders) outputs.Add(tmsysfile::ResolveFolder(output));
    for (const tmsysfile_folder_lock& lock : locks) {
        const tmfilename resolved = tmsysfile::ResolveFolder(lock.Folder());
        if (!resolved.IsEmpty() && std::find(outputs.begin(), outputs.end(), resolved) != outputs.end())
            LinkedFoldersBelow(lock.Folder(), folders);
    }
    // Those airport folders are the output folders' own: a recovery takes them for the moment.
    for (uint64_t i = locks.Count(); i < folders.Count(); ++i) {
        tmsysfile_identity id;
        // A linked folder whose identity cannot be read is not added to the scope.
        if (FolderIdentity(folders[i], id)) journals.linked_folders.Add(id);
    }
    const tmsysfile::recovery_scope scope = ScopeOf(locks, journals.linked_folders);
    for (const tmfilename& folder : folders) {
        for (const tmfilename& path : tmsysfile::ListJournals(folder)) {
            if (std::find(handled.begin(), handled.end(), path) != handled.end()) continue;
            tmsysfile_journal_recovery r = tmsysfile::RecoverJournal(path, scope);
            for (const tmfilename& copy : r.copies) handled.Add(copy);
            const tmstring16 label = LabelText(r.label);
            tmairport_pd_kept_journal kept{
                path, std::move(r.targets), {}, r.reason, false, r.refused, r.folder, r.writer};
            // continue leaves a journal that is finished or put back unrecorded; break keeps it,
            // with what binds it, for this run and for settling.
            switch (r.result) {
                case tmsysfile_journal_recovery::kPutBack:
                    tmsyslog::Warning(
                        kRunJournalsChannel,
                        "(the commit of %s was cut short when its run ended: %s (journal '%s'))\n", label,
                        UndoneText(r), path);
                    continue;
                case tmsysfile_journal_recovery::kCompleted:
                    tmsyslog::Info(kRunJournalsChannel,
                                   "(the commit of %s had moved %s %s into place when its run ended: "
                                   "it is finished (journal '%s'))\n",
                                   label, kept.targets.Count() == 1 ? "its" : "all its",
                                   TmCounted(kept.targets.Count(), "file", "files"), path);
                    continue;
                case tmsysfile_journal_recovery::kSettled:
                    continue;
                case tmsysfile_journal_recovery::kNotPutBack:
                    // The left list holds the files that are another file now, missing, or not put
                    // back; the rest are fine as they are.
                    for (const tmsysfile_recovered_file& file : r.files) {
                        if (file.what == tmsysfile_recovered_file::kOther ||
                            file.what == tmsysfile_recovered_file::kMissing ||
                            file.what == tmsysfile_recovered_file::kNotPutBack)
                            kept.left.Add(file);
                    }
                    // A run that settles tells each such journal's story once, as it settles it.
                    if (settling) break;
                    tmsyslog::Error(
                        kRunJournalsChannel,
                        "(the commit of %s was cut short when its run ended, and not every file "
                        "can be put back: %s; the journal '%s' stays for the next run, and no run "
                        "writes its files until it is undone or settled (--settle-journals))\n",
                        label, LeftText(kept.left), path);
                    break;
                case tmsysfile_journal_recovery::kRefused:
                    if (r.other_user) {
                        // Another user's word on this user's files: not acted on, binding nothing. What its
                        // commit keeps beside its targets is that user's to put back: no sweep removes it.
                        tmsyslog::Warning(kRunJournalsChannel, "(journal '%s' is left as it is: %s)\n", path,
                                          r.reason);
                        // The files that user's journal keeps are spared from the sweep; if they
                        // cannot be listed, unreadable stops every removal of temporaries in this
                        // run.
                        if (tmstring8 why; !tmsysfile::FilesOfJournal(path, journals.kept_files, why)) {
                            journals.unreadable = true;
                            tmsyslog::Warning(kRunJournalsChannel,
                                              "(journal '%s' of another user cannot be read for the files it "
                                              "keeps: %s; no temporary file of ended runs is removed in this "
                                              "run)\n",
                                              path, why);
                        }
                        continue;
                    }
                    // When settling, the refusal is told by SettleRunJournals rather than here.
                    if (settling) break;
                    tmsyslog::Error(kRunJournalsChannel,
                                    "(journal '%s' of the commit of %s is not undone: %s; it stays, with "
                                    "its files: %s)\n",
                                    path, label, r.reason, kept.WayOut());
                    break;
                case tmsysfile_journal_recovery::kUnreadable:
                    // The flag on journals stops the sweep of temporaries, and the one on kept
                    // makes the journal bind its whole folder.
                    journals.unreadable = true;
                    kept.unreadable = true;
                    if (settling) break;
                    tmsyslog::Error(kRunJournalsChannel,
                                    "(journal '%s' of an ended run's commit cannot be read: %s; it stays, "
                                    "nothing in its folder or the folders below it is written, and no "
                                    "temporary file of ended runs is removed in this run)\n",
                                    path, r.reason);
                    break;
            }
            // The files a kept journal still needs are spared by RemoveStaleRunTemporaries.
            for (const tmsysfile_identity& file : r.kept) journals.kept_files.Add(file);
            // This is the position that kept takes below, so the bound records can point at it
            // before it is added.
            const uint64_t index = journals.kept.Count();
            if (kept.unreadable) {
                tmsysfile_identity id;
                if (FolderIdentity(path.GetFolder(), id)) journals.bound_folders.Add({index, id});
            }
            // The folders as they are now, each looked at once for the targets in a row that share it.
            tmfilename last;
            tmairport_pd_run_journals::bound_file seen;
            for (const tmfilename& target : kept.targets) {
                const tmfilename folder = target.GetFolder();
                // Targets "a/x", "a/y", "b/z" open "a/" and "b/" once each; only neighbouring
                // targets share one lookup.
                if (folder != last) {
                    last = folder;
                    seen = {};
                    // When the folder cannot be opened, its identity stays zero and the resolved
                    // path is kept, which is what Binding compares against.
                    if (!FolderIdentity(folder, seen.folder))
                        seen.resolved = tmsysfile::ResolveFolder(folder);
                }
                journals.bound.Add({index, seen.folder, seen.resolved, target.GetFileName()});
            }
            journals.kept.Add(std::move(kept));
        }
    }
    return journals;
}

// Returns how many kept journals could not be settled; the rest are logged with what became of
// their files.
uint64_t SettleRunJournals(const tmlist<tmsysfile_folder_lock>& locks,
                           const tmairport_pd_run_journals& journals) {
    const tmsysfile::recovery_scope scope = ScopeOf(locks, journals.linked_folders);
    uint64_t failed = 0;
    for (const tmairport_pd_kept_journal& kept : journals.kept) {
        const tmsysfile_journal_recovery r = tmsysfile::SettleJournal(kept.journal, scope);
        // Why the run found it, told with what became of it; a reason the settle meets again is told once,
        // with the way out.
        const tmstring16 found = kept.FoundText();
        if (r.result != tmsysfile_journal_recovery::kSettled) {
            // When the settle is refused for the same reason as at recovery, the reason is told
            // once and followed by the way out; otherwise by what the run found.
            if (r.refused != tmsysfile_journal_recovery::kNotRefused && r.reason == kept.reason) {
                tmsyslog::Error(kRunJournalsChannel, "(journal '%s' cannot be settled: %s; %s)\n",
                                kept.journal, r.reason, kept.WayOut());
            } else {
                tmsyslog::Error(kRunJournalsChannel, "(journal '%s' cannot be settled: %s; %s)\n",
                                kept.journal, r.reason, found);
            }
            ++failed;
            continue;
        }
        // The writer was taken for ended and the commit undone; a recorded writer goes between
        // commas after "its writer".
        if (r.undone) {
            tmstring8 writer = tmstring8::InitFromCString("its writer");
            if (!r.writer.IsEmpty()) {
                writer.AppendString8(", ");
                writer.AppendString8(r.writer.View());
                writer.AppendString8(",");
            }
            tmsyslog::Warning(kRunJournalsChannel,
                              "(journal '%s' of the commit of %s is settled: %s is taken for ended, and its "
                              "commit undone as an ended run's: %s; %s)\n",
                              kept.journal, LabelText(r.label), writer, UndoneText(r), found);
            continue;
        }
        // A settled journal that names no files is only removed.
        if (r.files.IsEmpty()) {
            tmsyslog::Warning(kRunJournalsChannel,
                              "(journal '%s' is settled: it is removed, and whatever it names is kept as it "
                              "is; %s)\n",
                              kept.journal, found);
            continue;
        }
        // Each file is named with what it holds as it stays, and the commit's own files that were
        // removed are listed after.
        tmstring16 files;
        for (const tmsysfile_recovered_file& file : r.files) {
            if (!files.IsEmpty()) files.AppendString8(", ");
            AppendQuoted(files, file.target.View());
            files.AppendString8(" ");
            files.AppendString8(HeldText(file.what));
        }
        tmstring16 removed;
        for (const tmfilename& file : r.removed) {
            removed.AppendString8(removed.IsEmpty() ? "; removed the commit's own files: " : ", ");
            AppendQuoted(removed, file.View());
        }
        tmsyslog::Warning(kRunJournalsChannel,
                          "(journal '%s' of the commit of %s is settled: its files are kept as they are now: "
                          "%s%s; %s)\n",
                          kept.journal, LabelText(r.label), files, removed, found);
    }
    return failed;
}
