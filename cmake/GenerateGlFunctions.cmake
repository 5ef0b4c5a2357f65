# cmake -DLIST=<functions.list> -DHEADER=<GlFunctions.h> -DSOURCE=<GlFunctions.cpp> -P GenerateGlFunctions.cmake
#
# Writes the renderer's function loader from a list of EGL and OpenGL function names (one a
# line, # starts a comment): a pointer for each, typed with the PFN...PROC type of the
# Khronos headers, and two functions that resolve them. EGL's core functions are looked up
# in libEGL.so.1, EGL extensions (names ending in EXT, KHR or MESA) through eglGetProcAddress
# and may be missing, OpenGL functions through eglGetProcAddress: the process loads EGL and
# the driver it picks, and no window-system library.

cmake_minimum_required(VERSION 3.25)

foreach(variable LIST HEADER SOURCE)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "GenerateGlFunctions.cmake needs -D${variable}=...")
  endif()
endforeach()

file(STRINGS "${LIST}" lines)
set(egl_core)
set(egl_extensions)
set(gl)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "#.*$" "" line "${line}")
  string(STRIP "${line}" name)
  if(name STREQUAL "")
    continue()
  endif()
  if(NOT name MATCHES "^(egl|gl)[A-Z][A-Za-z0-9]*$")
    message(FATAL_ERROR "${LIST}: \"${name}\" is not an EGL or OpenGL function name")
  endif()
  if(name MATCHES "^egl")
    if(name MATCHES "(EXT|KHR|MESA)$")
      list(APPEND egl_extensions ${name})
    else()
      list(APPEND egl_core ${name})
    endif()
  else()
    list(APPEND gl ${name})
  endif()
endforeach()
if(NOT "eglGetProcAddress" IN_LIST egl_core)
  message(FATAL_ERROR "${LIST} must name eglGetProcAddress: the other functions are found through it")
endif()

function(pointer_type name out)
  string(TOUPPER "${name}" upper)
  set(${out} "PFN${upper}PROC" PARENT_SCOPE)
endfunction()

get_filename_component(list_name "${LIST}" NAME)
set(notice "// Generated from ${list_name} by cmake/GenerateGlFunctions.cmake: do not edit.")

set(declarations "")
set(definitions "")
foreach(name IN LISTS egl_core egl_extensions gl)
  pointer_type(${name} type)
  string(APPEND declarations "extern ${type} ${name};\n")
  string(APPEND definitions "${type} ${name} = nullptr;\n")
endforeach()

set(header "#pragma once
${notice}
// The EGL and OpenGL functions the renderer calls, as pointers in orvalis::render (calls
// read as the plain EGL and OpenGL calls). loadEglFunctions() resolves the EGL ones,
// loadGlFunctions() the OpenGL ones; call them before any of the functions.

#ifndef EGL_NO_X11
#define EGL_NO_X11
#endif
#ifndef EGL_EGL_PROTOTYPES
#define EGL_EGL_PROTOTYPES 0
#endif
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

namespace orvalis::render {

${declarations}
// Resolves the EGL functions from libEGL.so.1, once per process. False when the library or
// one of its core functions is missing; an extension's function is null when EGL lacks it.
bool loadEglFunctions();

// Resolves the OpenGL functions through eglGetProcAddress, once per process (after
// loadEglFunctions()). The pointers dispatch to the calling thread's current context,
// whichever window-system interface made it current. False when a function is missing.
bool loadGlFunctions();

}  // namespace orvalis::render
")

set(resolve_core "")
foreach(name IN LISTS egl_core)
  string(APPEND resolve_core "    ok = fromLibrary(library, ${name}, \"${name}\") && ok;\n")
endforeach()
set(resolve_extensions "")
foreach(name IN LISTS egl_extensions)
  string(APPEND resolve_extensions "    (void)throughEgl(${name}, \"${name}\");\n")
endforeach()
set(resolve_gl "")
foreach(name IN LISTS gl)
  string(APPEND resolve_gl "    ok = throughEgl(${name}, \"${name}\") && ok;\n")
endforeach()

set(source "${notice}
#include \"platform/render/internal/GlFunctions.h\"

#include <dlfcn.h>

namespace orvalis::render {

${definitions}
namespace {

template <typename Function>
bool fromLibrary(void* library, Function& function, const char* name) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

template <typename Function>
bool throughEgl(Function& function, const char* name) {
    function = reinterpret_cast<Function>(eglGetProcAddress(name));
    return function != nullptr;
}

bool resolveEglFunctions() {
    // The library stays loaded for the rest of the process: the pointers lead into it.
    void* library = dlopen(\"libEGL.so.1\", RTLD_LAZY | RTLD_LOCAL);
    if (!library) return false;
    bool ok = true;
${resolve_core}    if (!ok) return false;
${resolve_extensions}    return true;
}

bool resolveGlFunctions() {
    bool ok = true;
${resolve_gl}    return ok;
}

}  // namespace

bool loadEglFunctions() {
    static const bool loaded = resolveEglFunctions();
    return loaded;
}

bool loadGlFunctions() {
    static const bool loaded = loadEglFunctions() && resolveGlFunctions();
    return loaded;
}

}  // namespace orvalis::render
")

file(WRITE "${HEADER}" "${header}")
file(WRITE "${SOURCE}" "${source}")
