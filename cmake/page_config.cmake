# The host carries the page build (page/dist) and config/ inside the executable: tools/embed_page
# turns them into one generated source of lt_config. The page is built before cmake runs (make page).
set(LT_PAGE_DIST ${PROJECT_SOURCE_DIR}/page/dist)
# The page build's manifest lists what it wrote, and every page build writes it anew: it alone
# stands for the page here, so new hashed file names need no new configure run.
set(LT_PAGE_MANIFEST ${LT_PAGE_DIST}/.vite/manifest.json)
if(NOT EXISTS ${LT_PAGE_MANIFEST})
  message(FATAL_ERROR
    "page/dist/.vite/manifest.json is missing: build the page first with `make page` "
    "(it installs the page's packages and runs `npm run build` in page/).")
endif()
file(GLOB_RECURSE LT_CONFIG_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/config/*)

set(LT_GENERATED_CONFIG ${CMAKE_BINARY_DIR}/generated/application_config_data.cpp)
add_custom_command(OUTPUT ${LT_GENERATED_CONFIG}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND embed_page ${LT_PAGE_DIST} ${PROJECT_SOURCE_DIR}/config ${LT_GENERATED_CONFIG}
  DEPENDS embed_page ${LT_PAGE_MANIFEST} ${LT_CONFIG_FILES}
  COMMENT "Embedding page/dist and config/ into the host"
  VERBATIM)
target_sources(lt_config PRIVATE ${LT_GENERATED_CONFIG})
