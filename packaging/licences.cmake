# The copyright files of the libraries in the program, taken from the build machine's Debian
# packages (for the Windows build, those of the MinGW-w64 packages and of the sources
# scripts/build_windows_deps.sh built), for the packages to carry beside the game's own.
#   vormix_collect_licences(DIR VARIABLE): copies them into DIR as DIR/NAME, their paths in VARIABLE
# A library whose header no source of the program's targets (nor a header beside one) includes is
# not in it, and its file is left out. Called once the program's targets are defined.
function(vormix_collect_licences dir variable)
  string(REGEX MATCH "^[0-9]+" gcc_major "${CMAKE_CXX_COMPILER_VERSION}")
  set(doc /usr/share/doc)
  set(built ${VORMIX_WINDOWS_DEPS}/share/licenses)
  # NAME | header (a prefix; empty: always linked) | Linux's file | Windows' file ("-": none)
  set(libraries
    "CLI11|CLI/CLI.hpp|${doc}/libcli11-dev/copyright|${doc}/libcli11-dev/copyright"
    "nlohmann-json|nlohmann/json.hpp|${doc}/nlohmann-json3-dev/copyright|${doc}/nlohmann-json3-dev/copyright"
    "inih|ini.h|${doc}/libinih-dev/copyright|${built}/libinih/copyright"
    "SimpleIni|SimpleIni.h|${doc}/libsimpleini-dev/copyright|${doc}/libsimpleini-dev/copyright"
    "SDL2|SDL2/|${doc}/libsdl2-dev/copyright|${built}/libsdl2/copyright"
    "libpng|png.h|${doc}/libpng-dev/copyright|${built}/libpng1.6/copyright"
    "FFmpeg|libavformat/|${doc}/libavformat-dev/copyright|-"
    "zlib||${doc}/zlib1g-dev/copyright|${doc}/libz-mingw-w64-dev/copyright"
    "GCC-runtime-library-exception||${doc}/gcc-${gcc_major}-base/copyright|${doc}/gcc-mingw-w64-base/copyright"
    "mingw-w64||-|${doc}/mingw-w64-x86-64-dev/copyright")

  set(sources)
  foreach(target vormix vormix_core vormix_common vormix_headless vormix_icons vormix_sdl)
    if(TARGET ${target})
      get_target_property(target_sources ${target} SOURCES)
      get_target_property(target_dir ${target} SOURCE_DIR)
      foreach(source ${target_sources})
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${target_dir})
        if(source MATCHES "\\.(cpp|h)$")
          list(APPEND sources ${source})
        endif()
      endforeach()
    endif()
  endforeach()
  # And the headers beside them.
  set(folders)
  foreach(source ${sources})
    cmake_path(GET source PARENT_PATH folder)
    list(APPEND folders ${folder})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  foreach(folder ${folders})
    file(GLOB headers CONFIGURE_DEPENDS ${folder}/*.h)
    list(APPEND sources ${headers})
  endforeach()
  set(includes)
  foreach(source ${sources})
    file(STRINGS ${source} lines REGEX "^#include <")
    list(APPEND includes ${lines})
  endforeach()

  set(texts)
  foreach(row ${libraries})
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 name)
    list(GET row 1 header)
    if(WIN32)
      list(GET row 3 text)
    else()
      list(GET row 2 text)
    endif()
    if(text STREQUAL "-" OR (header AND NOT includes MATCHES "#include <${header}"))
      continue()
    endif()
    # The video writer includes FFmpeg only where its headers were found (scripts/play.sh leaves
    # them out).
    if(name STREQUAL "FFmpeg" AND NOT FFMPEG_FOUND)
      continue()
    endif()
    if(NOT EXISTS ${text})
      message(FATAL_ERROR "${text} is missing: the packages carry the licence of ${name} from there")
    endif()
    configure_file(${text} ${dir}/${name} COPYONLY)
    list(APPEND texts ${dir}/${name})
  endforeach()
  set(${variable} ${texts} PARENT_SCOPE)
endfunction()
