# tavrino_add_test(NAME name SOURCES a.cpp ... LIBS lib ... [GUI])
# One Qt Test binary registered with CTest. GUI tests run on the offscreen platform (Linux).
function(tavrino_add_test)
    cmake_parse_arguments(T "GUI" "NAME" "SOURCES;LIBS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} Qt6::Test tavrino_options)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set(env "TAVRINO_SHARED_DATA=${CMAKE_SOURCE_DIR}/../shared/data")
    # The Windows build runs under Wine on a virtual display with the windows platform, as on a
    # Chinese Windows (Wine takes its code page, 936, from the locale); there a test that hangs
    # gives up after two minutes (the slowest takes under half a minute).
    set(timeout 600)
    if(WIN32)
        list(APPEND env "LANG=zh_CN.UTF-8")
        set(timeout 120)
    else()
        list(APPEND env "LANG=C.UTF-8" "QT_QPA_PLATFORM=offscreen")
    endif()
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${timeout})
endfunction()
