# Hardened builds: what distributions expect of a program that reads files
# and typed input. Optimised builds (Release, RelWithDebInfo, MinSizeRel)
# on Linux get checked string and memory functions (_FORTIFY_SOURCE, level 3
# where the compiler can size objects at run time, else 2), stack canaries,
# stack-clash probes, a position-independent executable and a read-only,
# non-executable-stack image bound at start; Windows executables get address
# randomisation (also above 4 GiB) and a non-executable data section. The
# sanitizer and fuzz builds keep their own instrumentation and take none of
# it (_FORTIFY_SOURCE hides calls from the address sanitizer).
include(CheckCXXSourceCompiles)
include(CheckPIESupported)

if(TARVOSEN_SANITIZE OR TARVOSEN_FUZZ)
  return()
endif()

set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
if(WIN32)
  add_link_options(-Wl,--dynamicbase -Wl,--nxcompat -Wl,--high-entropy-va)
  return()
endif()

check_cxx_source_compiles([[
#if !defined(__has_builtin) || !__has_builtin(__builtin_dynamic_object_size)
#error no run-time object sizes
#endif
int main() { return 0; }
]] TARVOSEN_HAVE_DYNAMIC_OBJECT_SIZE)
if(TARVOSEN_HAVE_DYNAMIC_OBJECT_SIZE)
  set(fortify_level 3)
else()
  set(fortify_level 2)
endif()
# The compiler may define its own level; ours replaces it without a warning.
add_compile_options("$<${optimised}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=${fortify_level}>"
  -fstack-protector-strong -fstack-clash-protection)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
check_pie_supported()
add_link_options(-Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack)
