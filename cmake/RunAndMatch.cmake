# cmake -DCOMMAND=program;arg;... -DEXPECT=regex [-DWORKING_DIRECTORY=dir] -P RunAndMatch.cmake
# Runs the command; fails unless it exits 0 and its standard output matches EXPECT.
execute_process(COMMAND ${COMMAND}
    WORKING_DIRECTORY "${WORKING_DIRECTORY}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "`${COMMAND}` exited with ${result}\n${output}${errors}")
endif()
if(NOT output MATCHES "${EXPECT}")
    message(FATAL_ERROR "`${COMMAND}` printed\n${output}\nwhich does not match\n${EXPECT}")
endif()
