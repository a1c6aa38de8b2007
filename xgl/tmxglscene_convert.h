#pragma once
// The two conversions between geometry interchange records (tmxglscene_impexp.h: 16-bit names, double
// vertex values) and the scene model (tmxglscene.h: 8-bit names, float vertex values).
//
//   tmxglscene resources = ConvertImpexpToScene(LoadGeometryImpexp(path));   // textures shared
//   tmxglscene_impexp out = ConvertSceneToImpexp(airport_scene);
//   SaveGeometryImpexp(out, tmfilename(), text_path);
//
// Import keeps only what the scene model can hold: a record whose name (or shader hint, uniform name,
// reference name) has a unit above 255 is left out with an error line on "korvel-exporter", and so is a
// texture whose channel names no texture slot. Export has no failure path.
//
// Threads: both touch no shared state apart from the log and the textures' atomic reference counts.

#include "xgl/tmxglscene.h"
#include "xgl/tmxglscene_impexp.h"

// A new scene from the interchange records (left unchanged; the textures are shared). Materials keep their
// order without the ones left out, and patches follow their materials to the new positions (a patch whose
// material was left out, or whose material_id names none, has none). A "light" texture goes into the
// "luminance" slot. Uniforms carry four values: the first n of n = 1..4 values, else four zeros. Patches
// without indices are dropped. Tags stay empty, collision meshes and bounds at their defaults.
tmxglscene ConvertImpexpToScene(const tmxglscene_impexp& source);

// New interchange records from the scene. Geometries are numbered 0, 1, 2, ... in list order; a reference
// takes the new number of the geometry it resolves to (its target, else the first geometry whose id is its
// ref_id) and that geometry's name, and keeps its own ref_id and ref_name when it resolves to none.
// Patches are written as triangle lists (strips expanded). The repeat flags exported for a slot with a
// texture come from the texture's clamp flags and are stored back into the scene's slot.
tmxglscene_impexp ConvertSceneToImpexp(tmxglscene& source);
