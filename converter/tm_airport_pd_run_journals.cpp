/*
 * Undoes, at the start of a run, the journals that ended runs' commits left in the folders this
 * run holds, and describes the ones it keeps. RecoverRunJournals collects the held folders from
 * the locks and the held output folders from the pairs, then builds a filter from them. It
 * recovers each journal it finds against that filter and logs one line per journal according to
 * the result. Journals that were neither put back nor completed go into the returned
 * tmairport_pd_run_journals, together with the files they left in place. Touching lets later steps
 * find the kept journal that names a file or its folder. Why, WhyInDetail and NotPutBackText turn
 * a kept journal into the wording of those steps' lines.
 */
#include "converter/tm_airport_pd_run_journals.h"

#include <algorithm>
#include <cerrno>

#include "converter/tm_airport_pd_run_folders.h"
#include "foundation/tmsyslog.h"

namespace {

constexpr tmhashname kChannel = "zuz_oz";

void AppendQuoted(tmstring16& text, std::u16string_view path) {
    text.AppendString8("'");
    text.AppendString16(path);
    text.AppendString8("'");
}

// The lines name a journal's label as its group gave it, UTF-8.
tmstring16 LabelText(const tmstring8& label) {
    // An empty label becomes a fixed phrase so the logged sentence stays whole; any other label is
    // converted from UTF-8 to UTF-16.
    return label.IsEmpty() ? tmstring16::InitFromCString("an unknown group of files")
                           : tmstring16::InitFromUtf8(label.View());
}

}  // namespace

// An empty not_put_back marks a journal that was refused or unreadable, so its reason is given.
// Otherwise the journal was cut short with files left, and only the journal's path is named;
// WhyInDetail lists those files.
tmstring16 tmairport_pd_kept_journal::Why() const {
    tmstring16 text;
    if (not_put_back.IsEmpty()) {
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

// A journal that was not undone has no file list, so its short text is also its detailed one.
tmstring16 tmairport_pd_kept_journal::WhyInDetail() const {
    if (not_put_back.IsEmpty()) return Why();
    tmstring16 text = tmstring16::InitFromCString("files of an ended run's commit are not put back: ");
    text.AppendString16(NotPutBackText(not_put_back, "that run's").View());
    return text;
}

// A linear search over every kept journal's targets; the first journal, in recovery order, with a
// target equal to the path or whose folder equals it wins. For example, a target
// '/out/de/abc/abc.wad' matches that path and its own folder, but not the folder above that.
const tmairport_pd_kept_journal* tmairport_pd_run_journals::Touching(const tmfilename& resolved) const {
    for (const tmairport_pd_kept_journal& journal : kept) {
        for (const tmfilename& target : journal.targets) {
            if (target == resolved || target.GetFolder() == resolved) return &journal;
        }
    }
    return nullptr;
}

// EEXIST marks a target that a third file now occupies, so it belongs to neither run. Any other
// nonzero error is appended in parentheses after where the earlier content is. For example, a
// target 't' with error 0 and an earlier copy 'e' gives "'t' is that run's, its earlier content is
// in 'e'".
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
        // EEXIST is already told by the wording above, and 0 leaves nothing to report.
        if (file.error != 0 && file.error != EEXIST) {
            text.AppendString8(" (");
            text.AppendString8(tmsysfile::ErrorText(file.error).View());
            text.AppendString8(")");
        }
    }
    return text;
}

tmairport_pd_run_journals RecoverRunJournals(const tmairport_pd_run_settings& run,
                                             const tmlist<tmsysfile_folder_lock>& locks) {
    tmairport_pd_run_journals journals;
    // The held folders (the locks hold them as they resolve) and those of them that are output folders,
    // whose airport folders lie one or two levels below.
    tmlist<tmfilename> held;
    // Folders whose lock is not held are neither searched for journals nor allowed as targets.
    for (const tmsysfile_folder_lock& lock : locks) {
        if (lock.IsHeld()) held.Add(lock.Folder());
    }
    // Each output folder is added once, and only when it is held; pairs without an output folder
    // add none.
    tmlist<tmfilename> outputs;
    for (const tmairport_pd_export_settings& pair : run.pairs) {
        if (pair.output_folder.IsEmpty()) continue;
        const tmfilename output = tmsysfile::ResolveFolder(pair.output_folder);
        if (std::find(held.begin(), held.end(), output) != held.end() &&
            std::find(outputs.begin(), outputs.end(), output) == outputs.end())
            outputs.Add(output);
    }
    // The filter passed to RecoverJournal allows a target's folder when it is a held folder, or
    // exactly one or two levels below a held output folder ('<output><name>/' or
    // '<output><country>/<name>/'). A folder three levels down, or below an output that is not
    // held, is not allowed.
    const tmsysfile::folder_filter allowed = [&](const tmfilename& folder) {
        if (std::find(held.begin(), held.end(), folder) != held.end()) return true;
        return std::any_of(outputs.begin(), outputs.end(), [&](const tmfilename& output) {
            const uint64_t levels = FolderLevelsBelow(folder, output);
            return levels == 1 || levels == 2;
        });
    };

    for (const tmfilename& folder : held) {
        for (const tmfilename& path : tmsysfile::ListJournals(folder)) {
            tmsysfile_journal_recovery r = tmsysfile::RecoverJournal(path, allowed);
            const tmstring16 label = LabelText(r.label);
            // kPutBack and kCompleted continue past the bookkeeping after the switch, so only the
            // three remaining results record the journal as kept.
            switch (r.result) {
                case tmsysfile_journal_recovery::kPutBack:
                    tmsyslog::Warning(kChannel,
                                      "(the commit of %s was cut short when its run ended: its %u files are "
                                      "put back as the earlier run left them (journal '%s'))\n",
                                      label, r.targets.Count(), path);
                    continue;
                case tmsysfile_journal_recovery::kCompleted:
                    tmsyslog::Info(kChannel,
                                   "(the commit of %s had moved its %u files into place when its run ended: "
                                   "it is finished (journal '%s'))\n",
                                   label, r.targets.Count(), path);
                    continue;
                case tmsysfile_journal_recovery::kNotPutBack:
                    tmsyslog::Error(kChannel,
                                    "(the commit of %s was cut short when its run ended, and not every file "
                                    "can be put back: %s; the journal '%s' stays for the next run)\n",
                                    label, NotPutBackText(r.not_put_back, "that run's"), path);
                    break;
                case tmsysfile_journal_recovery::kRefused:
                    tmsyslog::Error(kChannel,
                                    "(journal '%s' of the commit of %s is not undone: %s; it stays, with "
                                    "its files)\n",
                                    path, label, r.reason);
                    break;
                case tmsysfile_journal_recovery::kUnreadable:
                    tmsyslog::Error(
                        kChannel,
                        "(journal '%s' of an ended run's commit cannot be read: %s; it stays, and "
                        "no temporary file of ended runs is removed in this run)\n",
                        path, r.reason);
                    // One unreadable journal forbids every temporary-file sweep in this run,
                    // because the files it names are unknown.
                    journals.unreadable = true;
                    break;
            }
            // Files left in place are gathered across all journals so that no sweep removes them.
            for (const tmsysfile_identity& file : r.kept) journals.kept_files.Add(file);
            // The recovery's lists and reason are moved in, since r is not used after this.
            journals.kept.Add({path, std::move(r.targets), std::move(r.not_put_back), std::move(r.reason)});
        }
    }
    return journals;
}
