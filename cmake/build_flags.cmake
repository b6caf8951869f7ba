# The flags both programs are built with besides their optimisation, as
# Debian builds its packages with every hardening option (dpkg-buildflags
# with DEB_BUILD_MAINT_OPTIONS=hardening=+all): hardened, and without the
# source folder's path in what the compiler writes. Every build gets them,
# the package's too.
#
# Each architecture gets the options its compiler supports, as Debian's
# flags differ by architecture: the stack clash protection everywhere,
# the control-flow protection (-fcf-protection) on amd64 and i386 only,
# and branch protection (-mbranch-protection=standard) on arm64 only. So
# every option is tried on the compiler at configure time, and one it
# rejects for the target is left out.
#
# A packager's CXXFLAGS and LDFLAGS come first on each command line and
# these flags after them, where they would win. So each flag is left out
# when the packager's flags already decide the matter, either way (for
# example -fno-stack-protector, -U_FORTIFY_SOURCE or -Wl,-z,lazy).
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)

string(TOUPPER "${CMAKE_BUILD_TYPE}" VEILSPRITE_TYPE)
set(VEILSPRITE_GIVEN_FLAGS "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${VEILSPRITE_TYPE}}
  ${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_EXE_LINKER_FLAGS_${VEILSPRITE_TYPE}}")

# veilsprite_flag(COMPILE|LINK PATTERN FLAG...): the flags, for the programs,
# unless a packager's flag matches PATTERN or the compiler (the linker, for
# LINK) refuses them for this target.
add_library(veilsprite_build_flags INTERFACE)
function(veilsprite_flag kind pattern)
  if(VEILSPRITE_GIVEN_FLAGS MATCHES "${pattern}")
    return()
  endif()
  string(MAKE_C_IDENTIFIER "VEILSPRITE_HAS_${ARGN}" supported)
  if(kind STREQUAL COMPILE)
    set(CMAKE_REQUIRED_QUIET ON)
    check_cxx_compiler_flag("${ARGN}" ${supported})
    if(${supported})
      target_compile_options(veilsprite_build_flags INTERFACE ${ARGN})
    endif()
  else()
    set(CMAKE_REQUIRED_QUIET ON)
    set(CMAKE_REQUIRED_LINK_OPTIONS ${ARGN})
    check_cxx_source_compiles("int main() { return 0; }" ${supported})
    if(${supported})
      target_link_options(veilsprite_build_flags INTERFACE ${ARGN})
    endif()
  endif()
  if(NOT ${supported})
    message(STATUS "Not supported for this target, left out: ${ARGN}")
  endif()
endfunction()

veilsprite_flag(COMPILE "stack-protector" -fstack-protector-strong)
veilsprite_flag(COMPILE "-W(no-)?(error=)?format"
  -Wformat -Werror=format-security)
veilsprite_flag(COMPILE "stack-clash-protection" -fstack-clash-protection)
veilsprite_flag(COMPILE "cf-protection" -fcf-protection)
veilsprite_flag(COMPILE "branch-protection" -mbranch-protection=standard)
# A position-independent executable, loaded at a random address.
veilsprite_flag(COMPILE "-f(no-)?(pie|PIE|pic|PIC)" -fPIE)
veilsprite_flag(LINK "-(no-)?pie" -pie)
# Relocations resolved at start-up, then made read-only.
veilsprite_flag(LINK "relro" LINKER:-z,relro)
veilsprite_flag(LINK "z,?(now|lazy)" LINKER:-z,now)
# File names as "./src/...": with debug information (which the packages
# strip) the path would otherwise change the build ID, which stays.
veilsprite_flag(COMPILE "prefix-map" -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)

# Fortified library calls, which check sizes known at compile time. glibc
# fortifies optimised code only (at -O0 it warns and checks nothing), so
# only the optimised program links this.
add_library(veilsprite_fortify INTERFACE)
if(NOT VEILSPRITE_GIVEN_FLAGS MATCHES "_FORTIFY_SOURCE")
  target_compile_definitions(veilsprite_fortify INTERFACE _FORTIFY_SOURCE=2)
endif()
