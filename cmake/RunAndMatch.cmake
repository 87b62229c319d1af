# cmake -DCOMMAND=program;arg;... [-DEXPECT=regex] [-DREJECT=regex] -P RunAndMatch.cmake
# Runs the command; fails unless it exits 0, its output (standard output and error
# together) matches EXPECT and does not match REJECT.
execute_process(COMMAND ${COMMAND} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "`${COMMAND}` exited with ${result}\n${output}")
endif()
if(DEFINED EXPECT AND NOT output MATCHES "${EXPECT}")
    message(FATAL_ERROR "`${COMMAND}` printed\n${output}\nwhich does not match\n${EXPECT}")
endif()
if(DEFINED REJECT AND output MATCHES "${REJECT}")
    message(FATAL_ERROR "`${COMMAND}` printed\n${output}\nwhich matches\n${REJECT}")
endif()
