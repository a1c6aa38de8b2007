#include "converter/tmairport_pd_input_survey.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "converter/tm_airport_pd_batch_convert.h"
#include "converter/tmairport_pd_export_batch.h"
#include "foundation/tmfilename.h"
#include "foundation/tmsysfile.h"

namespace {

// Paths a line names before it says how many more there are.
constexpr uint64_t kPathsNamed = 2;
// Extensions a line names before it counts the rest together.
constexpr uint64_t kExtensionsNamed = 3;

// What the survey met below the input folder, as paths relative to it.
struct survey {
    uint64_t folders = 0;  // below the input folder
    uint64_t other_files = 0;
    std::map<std::u16string, uint64_t> extensions;  // of the other files, ASCII lower case; "" for none
    std::vector<std::u16string> placement_files;    // within kTmPlacementSearchDepth
    // The first folder deeper than kTmPlacementSearchDepth (in the walk's order: the shallowest) holding
    // placement files the pair would convert, and their names.
    std::u16string deeper_folder;
    std::vector<std::u16string> deeper_files;
    uint64_t addendum_files = 0;                   // of placement_files
    uint64_t filtered_files = 0;                   // of placement_files, not addendum files
    std::vector<std::u16string> scene_folders[3];  // at depth 0 (the input folder), 1, and 2 or deeper
    std::u16string own_scene_file;                 // the input folder's own, when it is a scene folder
    bool cut = false;                              // the walk stopped at kSurveyFolders
};

// The extension of a file name, ASCII lower case: the units after its last '.' when that is not its first
// unit; empty when there is none.
std::u16string ExtensionOf(std::u16string_view name) {
    const size_t dot = name.find_last_of(u'.');
    if (dot == std::u16string_view::npos || dot == 0) return {};
    std::u16string extension(name.substr(dot + 1));
    for (char16_t& unit : extension) {
        if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
    }
    return extension;
}

// True for a placement file the pair would convert where its listing finds it: no addendum file, not left
// out by the job's filter.
bool Converts(const tmairport_pd_export_settings& settings, const tmfilename& path) {
    return !IsAddendumTap(path) &&
           !AirportsFilterRejects(settings.airports_filter, settings.filter_setting, path);
}

// The names of the placement files in folder that the pair would convert, sorted.
std::vector<std::u16string> PlacementFilesIn(const tmairport_pd_export_settings& settings,
                                             const tmfilename& folder) {
    std::vector<std::u16string> names;
    for (const tmfilename& name : tmsysfile::ListFiles(folder, u"*")) {
        if (ExtensionOf(name.View()) == u"tap" && Converts(settings, folder.ConcatFilename(name)))
            names.emplace_back(name.View());
    }
    return names;
}

survey Walk(const tmairport_pd_export_settings& settings) {
    tmfilename top = settings.input_folder;
    if (!top.IsEmpty() && !top.EndsWithName("/") && !top.EndsWithName("\\")) top.AppendString8("/");
    const size_t prefix = top.Length();
    const auto relative = [prefix](const tmfilename& path) {
        return std::u16string(path.View().substr(prefix));
    };
    survey found;
    struct folder_at {
        tmfilename path;
        uint32_t depth = 0;
    };
    std::vector<folder_at> folders{{top, 0}};
    for (size_t i = 0; i < folders.size(); ++i) {
        const folder_at folder = folders[i];
        for (const tmfilename& name : tmsysfile::ListFiles(folder.path, u"*")) {
            std::u16string extension = ExtensionOf(name.View());
            if (extension != u"tap") {
                ++found.other_files;
                ++found.extensions[std::move(extension)];
                continue;
            }
            const tmfilename path = folder.path.ConcatFilename(name);
            if (folder.depth > kTmPlacementSearchDepth) {
                if (!Converts(settings, path)) continue;
                if (found.deeper_folder.empty()) found.deeper_folder = relative(folder.path);
                if (found.deeper_folder == relative(folder.path))
                    found.deeper_files.emplace_back(name.View());
                continue;
            }
            found.placement_files.push_back(relative(path));
            if (IsAddendumTap(path)) {
                ++found.addendum_files;
            } else if (AirportsFilterRejects(settings.airports_filter, settings.filter_setting, path)) {
                ++found.filtered_files;
            }
        }
        tmfilename scene_file;
        if (FindSceneFolderFile(folder.path, scene_file)) {
            found.scene_folders[std::min<uint32_t>(folder.depth, 2)].push_back(relative(folder.path));
            if (folder.depth == 0) found.own_scene_file = scene_file.GetFileName().View();
        }
        if (folder.depth >= kSurveyLevels) continue;
        for (const tmfilename& below : tmsysfile::ListFoldersRecursive(folder.path, 1)) {
            if (found.folders == kSurveyFolders) {
                found.cut = true;
                break;
            }
            ++found.folders;
            folders.push_back({below, folder.depth + 1});
        }
    }
    return found;
}

// "'a/' and 'b/'", "'a/', 'b/' and 3 more": the first paths quoted, the rest counted.
tmstring16 Named(const std::vector<std::u16string>& paths) {
    tmstring16 words;
    const uint64_t shown = std::min<uint64_t>(paths.size(), kPathsNamed);
    for (uint64_t i = 0; i < shown; ++i) {
        if (i > 0) words.AppendString8(i + 1 == paths.size() ? " and " : ", ");
        words.AppendString8("'");
        words.AppendString16(paths[i]);
        words.AppendString8("'");
    }
    if (paths.size() > shown) {
        words.AppendString8(" and ");
        words.AppendString8(tmstring8::InitFromUint64(paths.size() - shown).View());
        words.AppendString8(" more");
    }
    return words;
}

void AppendCountWords(tmstring16& words, uint64_t count, const char* one, const char* many) {
    words.AppendString8(tmstring8::InitFromUint64(count).View());
    words.AppendString8(count == 1 ? one : many);
}

// The files of other kinds and the folders: "it is empty", "it holds 3 folders and no file", "it holds 12
// files, none a placement file: 7 '.png', 3 '.wad', 2 more, in 4 folders".
tmstring16 OtherContent(const survey& found) {
    tmstring16 words;
    if (found.other_files == 0) {
        if (found.folders == 0) {
            words.AppendString8("it is empty");
        } else {
            words.AppendString8("it holds ");
            AppendCountWords(words, found.folders, " folder", " folders");
            // Placement files too deep to be found are told after these words.
            words.AppendString8(found.deeper_folder.empty() ? " and no file" : " and no other file");
        }
        return words;
    }
    words.AppendString8("it holds ");
    AppendCountWords(words, found.other_files, " file", " files");
    words.AppendString8(", none a placement file: ");
    std::vector<std::pair<std::u16string, uint64_t>> by_count(found.extensions.begin(),
                                                              found.extensions.end());
    // Most files first; of one count, in the extensions' order.
    std::stable_sort(by_count.begin(), by_count.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    uint64_t named = 0;
    for (uint64_t i = 0; i < by_count.size() && i < kExtensionsNamed; ++i) {
        if (i > 0) words.AppendString8(", ");
        words.AppendString8(tmstring8::InitFromUint64(by_count[i].second).View());
        if (by_count[i].first.empty()) {
            words.AppendString8(" without extension");
        } else {
            words.AppendString8(" '.");
            words.AppendString16(by_count[i].first);
            words.AppendString8("'");
        }
        named += by_count[i].second;
    }
    if (named < found.other_files) {
        words.AppendString8(", ");
        AppendCountWords(words, found.other_files - named, " more", " more");
    }
    if (found.folders > 0) {
        words.AppendString8(", in ");
        AppendCountWords(words, found.folders + 1, " folders", " folders");
    }
    return words;
}

// A "tsc" pair that found no scene folder below the folders of its input folder.
tmstring16 SceneWords(const survey& found) {
    tmstring16 words;
    const auto& high = found.scene_folders[1];
    if (!found.scene_folders[0].empty()) {
        words.AppendString8("it is itself a scene folder (it holds '");
        words.AppendString16(found.own_scene_file);
        words.AppendString8(
            "'), two levels too high: scene folders are looked for at "
            "'<input_folder>/<group>/<scene>/'; give the folder two levels above it as "
            "input_folder");
    } else if (!high.empty()) {
        words.AppendString8("it holds ");
        AppendCountWords(words, high.size(), " scene folder", " scene folders");
        words.AppendString8(" one level too high (");
        words.AppendString16(Named(high).View());
        words.AppendString8(
            "): scene folders are looked for at '<input_folder>/<group>/<scene>/'; put them "
            "in a folder of their own below it, or give the folder above it as input_folder");
    } else if (!found.placement_files.empty()) {
        words.AppendString8("it holds ");
        AppendCountWords(words, found.placement_files.size(), " placement file (", " placement files (");
        words.AppendString16(Named(found.placement_files).View());
        words.AppendString8(
            ") and no scene folder: a \"tsc\" pair converts scene folders, a pair without "
            "that setting exports placement files");
    } else {
        return OtherContent(found);
    }
    return words;
}

// A pair without the "tsc" setting that found no placement file it would export.
tmstring16 PlacementWords(const survey& found, const tmairport_pd_export_settings& settings) {
    tmstring16 words;
    std::vector<std::u16string> scenes;
    for (const auto& at_depth : found.scene_folders)
        scenes.insert(scenes.end(), at_depth.begin(), at_depth.end());
    const uint64_t left_out = found.addendum_files + found.filtered_files;
    if (!found.placement_files.empty() && left_out < found.placement_files.size()) {
        // The listing at the start of the run found none of them (made since, or in a folder it could not
        // take in, which its own lines name).
        words.AppendString8("it holds ");
        AppendCountWords(words, found.placement_files.size(), " placement file (", " placement files (");
        words.AppendString16(Named(found.placement_files).View());
        words.AppendString8(") that the run's listing did not find");
    } else if (!found.placement_files.empty()) {
        words.AppendString8("it holds ");
        AppendCountWords(words, found.placement_files.size(), " placement file (", " placement files (");
        words.AppendString16(Named(found.placement_files).View());
        words.AppendString8("), all left out: ");
        if (found.addendum_files > 0) {
            AppendCountWords(words, found.addendum_files, " addendum file", " addendum files");
            if (found.filtered_files > 0) words.AppendString8(", ");
        }
        if (found.filtered_files > 0) {
            AppendCountWords(words, found.filtered_files, "", "");
            words.AppendString8(" dropped by the job's airports_filter (airports_filter_setting \"");
            words.AppendString8(AirportsFilterSettingName(settings.filter_setting));
            words.AppendString8("\")");
        }
    } else if (!scenes.empty()) {
        words.AppendString8("it holds ");
        AppendCountWords(words, scenes.size(), " scene folder (", " scene folders (");
        words.AppendString16(Named(scenes).View());
        words.AppendString8(
            ") and no placement file: a pair converts scene folders with "
            "airports_filter_setting \"tsc\" and an intermediate_folder");
    } else {
        return OtherContent(found);
    }
    return words;
}

// The input folder's text with its final separator: "in/" for "in" and for "in/".
std::u16string FolderText(std::u16string_view folder) {
    std::u16string text(folder);
    if (!text.empty() && !TmIsPathSeparator(text.back())) text.push_back(u'/');
    return text;
}

// The folder above the input folder, spelt as the input folder is: "in/lsgy/" above "in/lsgy/textures/",
// "./" above "airports", "../" above "./", "/" above "/srv". Empty above a root (or an empty text).
std::u16string ParentText(std::u16string_view folder) {
    size_t end = folder.size();
    while (end > 0 && TmIsPathSeparator(folder[end - 1])) --end;
    if (end == 0) return {};
    size_t start = end;
    while (start > 0 && !TmIsPathSeparator(folder[start - 1])) --start;
    const std::u16string_view last = folder.substr(start, end - start);
    if (last == u"..") return std::u16string(folder.substr(0, end)) + u"/../";
    if (last == u".") return std::u16string(folder.substr(0, start)) + u"../";
    if (start == 0) return u"./";
    return std::u16string(folder.substr(0, start));
}

// Where the nearest placement files lie that the pair would convert with another input_folder.
struct nearest_files {
    std::string where;      // "above it, in", "beside it, in", ...; empty: none found
    std::u16string folder;  // the folder holding them, spelt from the input folder's text
    std::vector<std::u16string> names;
    std::u16string input_folder;  // the input_folder that finds them
};

// How many levels the search for the nearest placement files climbs above an input folder that does not
// exist, to the first folder that does ("in/airprots/lsgy/" to "in/"): as many as the survey walks below
// one (kSurveyLevels). The bound matters for a path that ends in ".." steps, which a climb lengthens
// (ParentText) rather than shortens.
constexpr uint32_t kClimbs = kSurveyLevels;

// The nearest placement files around an input folder that holds none within the search depth (found: what
// the survey met below it), or that is no folder (found null: it does not exist, or is a file). Below it,
// deeper than the search depth (the input folder one level too high: the folder below it on their way finds
// them); else in the folder above it (one level too low: that folder finds them; for a file, its own
// folder), or above a folder that does not exist, in the nearest folder above it that does; else beside
// it, in the tree of a folder of that one within the search depth (a sibling, or a misspelt name: that
// folder finds them), but for a folder that is none below the root. The folders beside are walked level by
// level, at most kSurveyFolders of them.
nearest_files FindNearestFiles(const survey* found, const tmairport_pd_export_settings& settings) {
    nearest_files nearest;
    const std::u16string input = FolderText(settings.input_folder.View());
    if (found && !found->deeper_folder.empty()) {
        const size_t first = found->deeper_folder.find_first_of(u"/\\");
        nearest.where = "below it, deeper than the " + std::to_string(kTmPlacementSearchDepth) +
                        " folder levels searched, in";
        nearest.folder = input + found->deeper_folder;
        nearest.names = found->deeper_files;
        nearest.input_folder = input + found->deeper_folder.substr(0, first + 1);
        return nearest;
    }
    const bool is_file = !found && tmsysfile::Exists(settings.input_folder);
    std::u16string parent = ParentText(settings.input_folder.View());
    for (uint32_t climbs = 0; !parent.empty() && !tmsysfile::IsFolder(tmfilename::FromView(parent));
         ++climbs) {
        if (found || is_file || climbs == kClimbs) return nearest;
        parent = ParentText(parent);
    }
    if (parent.empty()) return nearest;
    const tmfilename parent_path = tmfilename::FromView(parent);
    if (std::vector<std::u16string> names = PlacementFilesIn(settings, parent_path); !names.empty()) {
        nearest.where = is_file ? "in its own folder," : "above it, in";
        nearest.folder = parent;
        nearest.names = std::move(names);
        nearest.input_folder = parent;
        return nearest;
    }
    // Beside a folder that is none, whose nearest folder above is the file system's root, lies the whole
    // system: nothing there is near it.
    if (!found && parent.find_first_not_of(u"/\\") == std::u16string::npos) return nearest;
    // The folders below the parent are spelt from the parent's text, but for the working folder that a bare
    // name lies in: "airports/", not "./airports/", beside "airport".
    const std::u16string prefix = parent == u"./" && !input.starts_with(u"./") ? std::u16string() : parent;
    // Level by level below the parent, each folder with the folder of the parent it lies in.
    struct folder_at {
        tmfilename path;
        uint32_t depth = 0;
        std::u16string beside;  // the folder of the parent it lies in, as the parent's text spells it
    };
    std::vector<folder_at> folders;
    uint64_t walked = 0;
    // A folder below the parent, spelt from the parent's text.
    const auto spelt = [&](const tmfilename& below) {
        const std::u16string_view path = below.View();
        return path.starts_with(parent_path.View())
                   ? prefix + std::u16string(path.substr(parent_path.Length()))
                   : std::u16string(path);
    };
    for (const tmfilename& below : tmsysfile::ListFoldersRecursive(parent_path, 1)) {
        if (walked++ == kSurveyFolders) return nearest;
        if (found && tmsysfile::IsSameFolder(below, settings.input_folder)) continue;
        folders.push_back({below, 1, spelt(below)});
    }
    for (size_t i = 0; i < folders.size(); ++i) {
        const folder_at folder = folders[i];
        if (std::vector<std::u16string> names = PlacementFilesIn(settings, folder.path); !names.empty()) {
            nearest.where = "beside it, in";
            nearest.folder = spelt(folder.path);
            nearest.names = std::move(names);
            nearest.input_folder = folder.beside;
            return nearest;
        }
        // A folder of the parent finds placement files down to the search depth below it.
        if (folder.depth > kTmPlacementSearchDepth) continue;
        for (const tmfilename& below : tmsysfile::ListFoldersRecursive(folder.path, 1)) {
            if (walked++ == kSurveyFolders) return nearest;
            folders.push_back({below, folder.depth + 1, folder.beside});
        }
    }
    return nearest;
}

// "; the nearest placement files lie above it, in 'in/lsgy/' ('lsgy.tap'): write
// <[string8][input_folder][in/lsgy/]>", or nothing where none was found.
tmstring16 NearestFilesWords(const survey* found, const tmairport_pd_export_settings& settings) {
    const nearest_files nearest = FindNearestFiles(found, settings);
    tmstring16 words;
    if (nearest.where.empty()) return words;
    words.AppendString8("; the nearest placement files lie ");
    words.AppendString8(nearest.where);
    words.AppendString8(" '");
    words.AppendString16(nearest.folder);
    words.AppendString8("' (");
    words.AppendString16(Named(nearest.names).View());
    words.AppendString8("): write <[string8][input_folder][");
    words.AppendString16(nearest.input_folder);
    words.AppendString8("]>");
    return words;
}

}  // namespace

tmstring16 SurveyInputFolder(const tmairport_pd_export_settings& settings) {
    const survey found = Walk(settings);
    tmstring16 words =
        settings.convert.from_scene_folder ? SceneWords(found) : PlacementWords(found, settings);
    // Placement files that the pair would convert with its input folder one level off.
    if (!settings.convert.from_scene_folder && found.placement_files.empty())
        words.AppendString16(NearestFilesWords(&found, settings).View());
    if (found.cut) {
        words.AppendString8(" (the first ");
        words.AppendString8(tmstring8::InitFromUint64(kSurveyFolders).View());
        words.AppendString8(" folders looked at)");
    }
    return words;
}

tmstring16 SurveyNoInputFolder(const tmairport_pd_export_settings& settings) {
    if (settings.convert.from_scene_folder) return {};
    return NearestFilesWords(nullptr, settings);
}
