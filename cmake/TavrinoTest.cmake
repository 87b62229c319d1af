# tavrino_add_test(NAME name SOURCES a.cpp ... LIBS lib ... [GUI])
# One Qt Test binary registered with CTest. GUI tests run on the offscreen platform (Linux).
function(tavrino_add_test)
    cmake_parse_arguments(T "GUI" "NAME" "SOURCES;LIBS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} Qt6::Test tavrino_options)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set(env "LANG=C.UTF-8" "TAVRINO_SHARED_DATA=${CMAKE_SOURCE_DIR}/../shared/data")
    # The Windows build runs under Wine on a virtual display with the windows platform.
    if(NOT WIN32)
        list(APPEND env "QT_QPA_PLATFORM=offscreen")
    endif()
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
endfunction()
