# The flags both programs are built with besides their optimisation, as
# Debian builds its packages with every hardening option (dpkg-buildflags
# with DEB_BUILD_MAINT_OPTIONS=hardening=+all): hardened, and without the
# source folder's path in what the compiler writes. Also the stack clash and
# control-flow protection that newer Debian releases add. Every build gets
# them, the package's too.
#
# A packager's CXXFLAGS and LDFLAGS come first on each command line and
# these flags after them, where they would win. So each flag is left out
# when the packager's flags already decide the matter, either way (for
# example -fno-stack-protector, -U_FORTIFY_SOURCE or -Wl,-z,lazy).
string(TOUPPER "${CMAKE_BUILD_TYPE}" VEILSPRITE_TYPE)
set(VEILSPRITE_GIVEN_FLAGS "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${VEILSPRITE_TYPE}}
  ${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_EXE_LINKER_FLAGS_${VEILSPRITE_TYPE}}")

# veilsprite_flag(COMPILE|LINK PATTERN FLAG...): the flags, for the programs,
# unless a packager's flag matches PATTERN.
add_library(veilsprite_build_flags INTERFACE)
function(veilsprite_flag kind pattern)
  if(VEILSPRITE_GIVEN_FLAGS MATCHES "${pattern}")
    return()
  elseif(kind STREQUAL COMPILE)
    target_compile_options(veilsprite_build_flags INTERFACE ${ARGN})
  else()
    target_link_options(veilsprite_build_flags INTERFACE ${ARGN})
  endif()
endfunction()

veilsprite_flag(COMPILE "stack-protector" -fstack-protector-strong)
veilsprite_flag(COMPILE "-W(no-)?(error=)?format"
  -Wformat -Werror=format-security)
veilsprite_flag(COMPILE "stack-clash-protection" -fstack-clash-protection)
veilsprite_flag(COMPILE "cf-protection" -fcf-protection)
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
