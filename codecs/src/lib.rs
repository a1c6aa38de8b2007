//! The engine's C++ code calls lzham's C interface directly; this crate only builds the codec and
//! carries its objects into the one static library that CMake links.

// Naming the crate makes rustc link it, and with it bundle the codec's static libraries.
extern crate lzham_sys;
