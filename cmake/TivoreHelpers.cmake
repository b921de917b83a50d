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

# tivore_subsystem(NAME [DEPENDS libs...] [PAGE_LIBRARY] [UI_DEPENDS libs...])
# Every *.cpp directly in the folder becomes the widget-free static library tivore_NAME.
# With PAGE_LIBRARY, every *.cpp under ui/ becomes the window library tivore_NAME_ui, which links
# only tivore_NAME, the shared window support (tivore_base_ui) and UI_DEPENDS; the main window's
# library tivore_window links it. Without it, the ui/ files go into tivore_window itself.
function(tivore_subsystem name)
    cmake_parse_arguments(ARG "PAGE_LIBRARY" "" "DEPENDS;UI_DEPENDS" ${ARGN})
    file(GLOB engine_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    file(GLOB ui_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.h)
    if(NOT engine_sources)
        set(engine_sources ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
    endif()
    add_library(tivore_${name} STATIC ${engine_sources})
    target_link_libraries(tivore_${name} PUBLIC tivore_common Qt6::Core ${ARG_DEPENDS})
    if(ARG_PAGE_LIBRARY)
        add_library(tivore_${name}_ui STATIC ${ui_sources})
        target_link_libraries(tivore_${name}_ui PUBLIC tivore_${name} tivore_base_ui ${ARG_UI_DEPENDS})
        target_link_libraries(tivore_window PUBLIC tivore_${name}_ui)
        # The proof that the page stands apart: every object of its library, linked with nothing
        # but what the library names, leaves no symbol unresolved (a call into another page fails here).
        add_executable(tivore_${name}_ui_a_parte ${PROJECT_SOURCE_DIR}/cmake/programa_vazio.cpp)
        target_link_libraries(tivore_${name}_ui_a_parte PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,tivore_${name}_ui>")
    elseif(ui_sources)
        target_sources(tivore_window PRIVATE ${ui_sources})
    endif()
    target_link_libraries(tivore_window PUBLIC tivore_${name})
endfunction()
