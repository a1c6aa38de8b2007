# cmake -P cargo_build.cmake: builds the codec crate in a cargo folder that several build folders share,
# and copies the library to OUTPUT. Parameters (-D): CARGO, CRATE_DIR, TARGET_DIR, CC, CXX, CXX_WRAPPER
# (codec_cxx), FLAGS, JOBS, OUTPUT; for an instrumented build also TOOLCHAIN ("+nightly"), RUSTFLAGS and TARGET (the host's triple, so
# that the flags reach the library and not the crates' build scripts).
#
# The lock is held from the cargo run to the end of the copy, so a build that starts cargo in the same
# folder meanwhile waits, and the copy never meets a library cargo is rewriting.

file(MAKE_DIRECTORY ${TARGET_DIR})
file(LOCK ${TARGET_DIR}.lock GUARD PROCESS TIMEOUT 3600 RESULT_VARIABLE lock_result)
if(NOT lock_result EQUAL 0)
  message(FATAL_ERROR "cargo_build: cannot lock ${TARGET_DIR}.lock: ${lock_result}")
endif()

set(cargo_args build --release --offline --locked --quiet)
if(TOOLCHAIN)
  list(PREPEND cargo_args ${TOOLCHAIN})
endif()
if(JOBS)
  list(APPEND cargo_args --jobs ${JOBS})
endif()
set(built ${TARGET_DIR}/release/libtmcodecs.a)
if(TARGET)
  list(APPEND cargo_args --target ${TARGET})
  set(built ${TARGET_DIR}/${TARGET}/release/libtmcodecs.a)
endif()

# Cargo reads .cargo/config.toml from the working folder, so it runs in the crate's folder. Extra flags (the
# encoder's SSE 4.1 kernels built in) reach the crates' C and C++ through HOST_CFLAGS and HOST_CXXFLAGS (this
# is never a cross build), which their build scripts add to the forced CXXFLAGS of that config. The C++
# compiler runs behind CXX_WRAPPER, which the crates' cc builds know as a compiler wrapper by its name
# (CC_KNOWN_WRAPPER_CUSTOM), as they know ccache.
get_filename_component(wrapper_name ${CXX_WRAPPER} NAME)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env CARGO_TARGET_DIR=${TARGET_DIR} CC=${CC} "CXX=${CXX_WRAPPER} ${CXX}"
          CC_KNOWN_WRAPPER_CUSTOM=${wrapper_name}
          "HOST_CFLAGS=${FLAGS}" "HOST_CXXFLAGS=${FLAGS}" "RUSTFLAGS=${RUSTFLAGS}" ${CARGO} ${cargo_args}
  WORKING_DIRECTORY ${CRATE_DIR}
  RESULT_VARIABLE cargo_result)
if(NOT cargo_result EQUAL 0)
  message(FATAL_ERROR "cargo_build: cargo failed (${cargo_result})")
endif()

file(COPY_FILE ${built} ${OUTPUT}.tmp)
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
file(LOCK ${TARGET_DIR}.lock RELEASE)
