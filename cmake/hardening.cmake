# The programs are hardened as Debian hardens the packages it builds with
# every hardening option (dpkg-buildflags with
# DEB_BUILD_MAINT_OPTIONS=hardening=+all), plus the stack clash and
# control-flow protection that newer Debian releases add: every build, the
# package's too.
#
# A packager's CXXFLAGS and LDFLAGS come first on each command line and
# these flags after them, where they would win. So each protection is left
# out when the packager's flags already decide it, either way (for example
# -fno-stack-protector, -U_FORTIFY_SOURCE or -Wl,-z,lazy).
string(TOUPPER "${CMAKE_BUILD_TYPE}" VEILSPRITE_TYPE)
set(VEILSPRITE_GIVEN_FLAGS "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${VEILSPRITE_TYPE}}
  ${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_EXE_LINKER_FLAGS_${VEILSPRITE_TYPE}}")

# veilsprite_harden(COMPILE|LINK PATTERN FLAG...): the flags, for the
# programs, unless a packager's flag matches PATTERN.
add_library(veilsprite_hardening INTERFACE)
function(veilsprite_harden kind pattern)
  if(VEILSPRITE_GIVEN_FLAGS MATCHES "${pattern}")
    return()
  elseif(kind STREQUAL COMPILE)
    target_compile_options(veilsprite_hardening INTERFACE ${ARGN})
  else()
    target_link_options(veilsprite_hardening INTERFACE ${ARGN})
  endif()
endfunction()

veilsprite_harden(COMPILE "stack-protector" -fstack-protector-strong)
veilsprite_harden(COMPILE "-W(no-)?(error=)?format"
  -Wformat -Werror=format-security)
veilsprite_harden(COMPILE "stack-clash-protection" -fstack-clash-protection)
veilsprite_harden(COMPILE "cf-protection" -fcf-protection)
# A position-independent executable, loaded at a random address.
veilsprite_harden(COMPILE "-f(no-)?(pie|PIE|pic|PIC)" -fPIE)
veilsprite_harden(LINK "-(no-)?pie" -pie)
# Relocations resolved at start-up, then made read-only.
veilsprite_harden(LINK "relro" LINKER:-z,relro)
veilsprite_harden(LINK "z,?(now|lazy)" LINKER:-z,now)

# Fortified library calls, which check sizes known at compile time. glibc
# fortifies optimised code only (at -O0 it warns and checks nothing), so
# only the optimised program links this.
add_library(veilsprite_fortify INTERFACE)
if(NOT VEILSPRITE_GIVEN_FLAGS MATCHES "_FORTIFY_SOURCE")
  target_compile_definitions(veilsprite_fortify INTERFACE _FORTIFY_SOURCE=2)
endif()
