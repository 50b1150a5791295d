# Dear ImGui: from VARNHOLD_IMGUI_DIR (scripts/setup fills .deps/imgui from Debian's source
# package, 1.92.2b when Debian offers it), or fetched at v1.92.2b when building on Windows without
# a local copy.
set(VARNHOLD_IMGUI_DIR "${PROJECT_SOURCE_DIR}/.deps/imgui" CACHE PATH "Dear ImGui source folder")

if(NOT EXISTS "${VARNHOLD_IMGUI_DIR}/imgui.cpp")
  if(WIN32 AND NOT CMAKE_CROSSCOMPILING)
    include(FetchContent)
    FetchContent_Declare(imgui GIT_REPOSITORY https://github.com/ocornut/imgui.git GIT_TAG v1.92.2b)
    FetchContent_MakeAvailable(imgui)
    set(VARNHOLD_IMGUI_DIR "${imgui_SOURCE_DIR}")
  else()
    message(FATAL_ERROR "Dear ImGui not found in ${VARNHOLD_IMGUI_DIR}; run scripts/setup first")
  endif()
endif()

# Which release is built, and from where. scripts/setup records the Debian source version it took
# in VERSION; 1.92.2b is the release the fetch above takes.
file(STRINGS "${VARNHOLD_IMGUI_DIR}/imgui.h" imgui_version_line REGEX "^#define IMGUI_VERSION +\"")
string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" VARNHOLD_IMGUI_VERSION "${imgui_version_line}")
set(imgui_origin "${VARNHOLD_IMGUI_DIR}")
if(EXISTS "${VARNHOLD_IMGUI_DIR}/VERSION")
  file(STRINGS "${VARNHOLD_IMGUI_DIR}/VERSION" imgui_debian_version LIMIT_COUNT 1)
  set(imgui_origin "Debian source ${imgui_debian_version}, ${VARNHOLD_IMGUI_DIR}")
endif()
if(VARNHOLD_IMGUI_VERSION STREQUAL "1.92.2b")
  message(NOTICE "Dear ImGui ${VARNHOLD_IMGUI_VERSION} (${imgui_origin})")
else()
  message(NOTICE "Dear ImGui ${VARNHOLD_IMGUI_VERSION} (${imgui_origin}); "
    "not 1.92.2b, the release the Windows build fetches")
endif()

add_library(imgui STATIC
  ${VARNHOLD_IMGUI_DIR}/imgui.cpp
  ${VARNHOLD_IMGUI_DIR}/imgui_draw.cpp
  ${VARNHOLD_IMGUI_DIR}/imgui_tables.cpp
  ${VARNHOLD_IMGUI_DIR}/imgui_widgets.cpp)
target_include_directories(imgui SYSTEM PUBLIC ${VARNHOLD_IMGUI_DIR} ${VARNHOLD_IMGUI_DIR}/backends
  ${PROJECT_SOURCE_DIR}/ui/config)
target_compile_definitions(imgui PUBLIC IMGUI_USER_CONFIG="varnhold_imconfig.h")
if(NOT MSVC)
  target_compile_options(imgui PRIVATE -w)
endif()

if(WIN32)
  add_library(imgui_backends STATIC
    ${VARNHOLD_IMGUI_DIR}/backends/imgui_impl_win32.cpp
    ${VARNHOLD_IMGUI_DIR}/backends/imgui_impl_dx11.cpp)
  target_link_libraries(imgui_backends PUBLIC imgui d3d11 dxgi d3dcompiler dwmapi gdi32)
  if(NOT MSVC)
    target_compile_options(imgui_backends PRIVATE -w)
  endif()
endif()
