# Run by CPack after it has installed the files into its staging tree and
# before it builds the package: Debian compresses manual pages, ships a
# changelog beside the copyright file, and strips the notes a binary does not
# need (as dh_strip does; CPack's own strip leaves them).
file(GLOB_RECURSE staged_binaries "${CPACK_TEMPORARY_DIRECTORY}/quendril")
list(FILTER staged_binaries INCLUDE REGEX "/bin/quendril$")
foreach(binary IN LISTS staged_binaries)
  execute_process(COMMAND strip --remove-section=.comment --remove-section=.note "${binary}"
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "strip of ${binary} failed")
  endif()
endforeach()

file(GLOB_RECURSE staged_pages "${CPACK_TEMPORARY_DIRECTORY}/quendril.1")
list(FILTER staged_pages INCLUDE REGEX "/share/man/man1/quendril\\.1$")
foreach(page IN LISTS staged_pages)
  # -n leaves the name and time out of the header, so equal input gives an
  # equal package.
  execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip of ${page} failed")
  endif()
endforeach()

file(GLOB_RECURSE staged_copyright "${CPACK_TEMPORARY_DIRECTORY}/copyright")
list(FILTER staged_copyright INCLUDE REGEX "/share/doc/quendril/copyright$")
foreach(copyright IN LISTS staged_copyright)
  get_filename_component(docdir "${copyright}" DIRECTORY)
  execute_process(COMMAND gzip -9nc "${CMAKE_CURRENT_LIST_DIR}/changelog"
    OUTPUT_FILE "${docdir}/changelog.gz" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip of the changelog failed")
  endif()
endforeach()

if(NOT staged_binaries OR NOT staged_pages OR NOT staged_copyright)
  message(FATAL_ERROR "the staging tree ${CPACK_TEMPORARY_DIRECTORY} lacks the program, the manual page or the copyright file")
endif()
