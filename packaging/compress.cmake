# Run by cpack on the staged tree before it is packed (CPACK_PRE_BUILD_SCRIPTS): the man pages and the
# changelog are compressed as Debian's packages have them, with gzip -9n so that the package holds no
# time stamp and the same sources give the same bytes. An installed prefix keeps them as they are.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
list(FILTER staged INCLUDE REGEX "/share/man/man1/[^/]+\\.1$|/share/doc/vorlen/changelog$")
foreach(file IN LISTS staged)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip -9n ${file} failed: ${status}")
  endif()
endforeach()
