#pragma once
// What a folder pair's input folder holds when the run finds nothing in it to convert: no placement file
// where they are searched (the input folder and 5 levels below it) or, for a pair set to "tsc", no scene
// folder where they are searched (below the folders of the input folder: "<input>/<group>/<scene>/", its
// "<scene>.tsc" beside it). Such a pair converts 0 airports (a run none of whose pairs finds an airport
// ends with -104 before anything is written); the survey says what lies there instead, in words that follow
// the folder's name in a line, so that the usual first mistakes show for what they are:
//   - scene folders one level too high ("<input>/<scene>/", or the input folder itself a scene folder);
//   - scene folders in a pair without the "tsc" setting, placement files in a pair with it;
//   - placement files that are all addendum files or left out by the job's include or exclude filter
//     ("it holds 2 placement files ('a.tap' and 'b/b.tap'), all left out: 2 dropped by the job's
//     airports_filter (airports_filter_setting "include")");
//   - files of other kinds only ("it holds 12 files, none a placement file: 7 '.png', 3 '.wad', 2 more, in
//     4 folders"), or nothing at all ("it is empty");
//   - for a pair without "tsc" whose input folder holds no placement file within the search depth, its input
//     folder one level off, with the nearest placement files and the input_folder that finds them: too high
//     (deeper than the search depth below it: "; the nearest placement files lie below it, deeper than the
//     5 folder levels searched, in 'packs/eu/a/b/c/d/lsgy/' ('lsgy.tap'): write
//     <[string8][input_folder][packs/eu/]>"), too low (in the folder above it: "... lie above it, in
//     'air/lsgy/' ..."), or beside it (in the tree of a folder beside it, within the search depth: "... lie
//     beside it, in 'air/lsgy/' ..."), nearest first. Folders are spelt from the input folder's text as the
//     configuration writes it.
// An input folder that is no folder converts nothing either; for a pair without "tsc" SurveyNoInputFolder
// gives the same words for the nearest placement files: above one that does not exist ("in/lsgy/lsgy/")
// in the nearest folder above it that does, beside it in that folder's tree (a misspelt "in/airprots/"
// beside "in/airports/"), or for a file (the placement file itself given) in its own folder ("; the
// nearest placement files lie in its own folder, 'in/lsgy/' ('lsgy.tap'): write
// <[string8][input_folder][in/lsgy/]>").
//
//   if (listing.paths.IsEmpty())
//       tmsyslog::Warning(channel, "(input folder '%s' ... holds no placement file ...: %s)\n", folder,
//                         SurveyInputFolder(settings));
//
// The survey walks at most kSurveyLevels levels and kSurveyFolders folders below the input folder, and as
// many folders beside it, level by level below its parent (an input folder set to a large tree by mistake
// costs little), folders sorted level by level as the listings sort them, hidden ones left out; what it could
// not read or did not reach is left out of the words. It reads only folder listings and file sizes. Any
// thread.

#include <cstdint>

#include "converter/tmairport_pd_settings.h"
#include "foundation/tmstring.h"

// How deep and how wide the survey looks below an input folder.
inline constexpr uint32_t kSurveyLevels = 6;
inline constexpr uint64_t kSurveyFolders = 4000;

// The words for what the settings' input folder holds instead of what the pair looks for (above), as paths
// relative to the input folder; the pair's setting ("tsc" or not) decides what counts as a mistake.
tmstring16 SurveyInputFolder(const tmairport_pd_export_settings& settings);
// The words for the nearest placement files around the settings' input folder when it is no folder (it does
// not exist, or is a file): "; the nearest placement files lie ...: write <[string8][input_folder][...]>",
// or empty where none lies near or the pair is set to "tsc".
tmstring16 SurveyNoInputFolder(const tmairport_pd_export_settings& settings);
