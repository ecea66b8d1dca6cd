# The Python the module is built for: the first python3 that imports NumPy,
# the one on the PATH, else the system's. Debian's python3-numpy belongs to
# /usr/bin/python3, which a pyenv or a virtualenv earlier on the PATH hides.
# -DPython3_EXECUTABLE=... chooses another. Sets TARSIMEL_PYTHON_FOUND.
set(TARSIMEL_PYTHON_FOUND OFF)
if(NOT Python3_EXECUTABLE)
  find_program(tarsimel_path_python python3 NO_CACHE)
  foreach(candidate ${tarsimel_path_python} /usr/bin/python3)
    if(EXISTS ${candidate})
      execute_process(COMMAND ${candidate} -c "import numpy"
        RESULT_VARIABLE numpy_missing OUTPUT_QUIET ERROR_QUIET)
      if(numpy_missing EQUAL 0)
        set(Python3_EXECUTABLE ${candidate} CACHE FILEPATH "The Python of the tarsimel module")
        break()
      endif()
    endif()
  endforeach()
endif()
if(Python3_EXECUTABLE)
  find_package(Python3 COMPONENTS Interpreter Development.Module QUIET)
  if(Python3_FOUND)
    set(TARSIMEL_PYTHON_FOUND ON)
  endif()
endif()
