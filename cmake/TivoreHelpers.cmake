# Common compile settings for every target of the project.
add_library(tivore_common INTERFACE)
target_compile_features(tivore_common INTERFACE cxx_std_20)
target_compile_definitions(tivore_common INTERFACE QT_NO_KEYWORDS)
target_compile_options(tivore_common INTERFACE -Wall -Wextra)
# Warnings stay at zero: CI (CI=true) and TIVORE_WERROR=ON builds treat them as errors.
option(TIVORE_WERROR "Treat compiler warnings as errors" OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND (TIVORE_WERROR OR "$ENV{CI}" STREQUAL "true"))
    target_compile_options(tivore_common INTERFACE -Werror)
endif()
target_include_directories(tivore_common INTERFACE ${PROJECT_SOURCE_DIR}/src)

# tivore_subsystem(NAME [DEPENDS libs...])
# Every *.cpp directly in the folder becomes the widget-free static library tivore_NAME.
# Every *.cpp under ui/ goes into the window library tivore_window.
function(tivore_subsystem name)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    file(GLOB engine_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    file(GLOB ui_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.h)
    if(NOT engine_sources)
        set(engine_sources ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
    endif()
    add_library(tivore_${name} STATIC ${engine_sources})
    target_link_libraries(tivore_${name} PUBLIC tivore_common Qt6::Core ${ARG_DEPENDS})
    if(ui_sources)
        target_sources(tivore_window PRIVATE ${ui_sources})
    endif()
    target_link_libraries(tivore_window PUBLIC tivore_${name})
endfunction()
