# The host's layers, each a static library that links only the layers below it:
#
#   main ─ app ─ link, panels, config ─ domain ─ platform interfaces ─ base
#                                       platform/gtk, platform/x11, platform/fake, platform/headless
#                                         ─ platform interfaces
#
# A layer's headers are reachable only through its own include root, a folder of the build tree
# that holds one link to the layer's source folder (src/<layer> as "<layer>/…"). A library sees the
# roots of the layers it links and no others, so an include of a layer above fails to compile.
set(LT_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include-roots)

# Gives `target` the include root that shows src/<folder> as "<folder>/…".
function(lt_include_root target folder)
  set(root ${LT_INCLUDE_ROOTS}/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# A layer library from the sources of src/<folder>/*.cpp, with its include root, linking `LINKS`.
function(lt_layer target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "LINKS")
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp)
  add_library(${target} STATIC ${sources})
  lt_include_root(${target} ${folder})
  target_link_libraries(${target} PUBLIC ${arg_LINKS})
endfunction()

# base: result, diagnostics, UTF-8, locks, clock, threads, child processes, the app's folders.
lt_layer(lt_base base LINKS Threads::Threads)

# platform: the interfaces host code talks to (src/platform/*.hpp only; the implementations in
# its subfolders are libraries of their own).
add_library(lt_platform INTERFACE)
file(GLOB LT_PLATFORM_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/platform/*.hpp)
foreach(header ${LT_PLATFORM_HEADERS})
  get_filename_component(name ${header} NAME)
  lt_include_root(lt_platform platform/${name})
endforeach()
target_link_libraries(lt_platform INTERFACE lt_base nlohmann_json::nlohmann_json)

# domain: Core, sessions, the store and its file format, page state, the application handle.
lt_layer(lt_domain domain LINKS lt_base lt_platform nlohmann_json::nlohmann_json)

# Over the domain: the hook server and Claude Code hook-up, the panels, the configuration.
lt_layer(lt_link link LINKS lt_domain Boost::headers PkgConfig::BROTLI)
lt_layer(lt_panels panels LINKS lt_domain lt_platform)
lt_layer(lt_config config LINKS lt_base lt_platform nlohmann_json::nlohmann_json PkgConfig::BROTLI)

# app: start-up, hook handler, page commands, window events — the wiring of the layers below.
lt_layer(lt_app app LINKS lt_link lt_panels lt_config)

# Platform implementations: in memory (tests), without a desktop (headless host), X11 window
# list, GTK3 + WebKitGTK.
lt_layer(lt_fake platform/fake LINKS lt_platform)
lt_layer(lt_headless platform/headless LINKS lt_platform)
lt_layer(lt_x11 platform/x11 LINKS lt_platform PkgConfig::X11)
lt_layer(lt_gtk platform/gtk LINKS lt_platform lt_x11 PkgConfig::GTK)
