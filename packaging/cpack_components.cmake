# Read by cpack for each generator: which install components go into its package.
if(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_COMPONENTS_ALL portable)
  # One folder, named as the archive, holds everything.
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_COMPONENTS_ALL data debian)
endif()

# Every date in the packages is the commit's (SOURCE_DATE_EPOCH, unless given), so two packings of
# one commit are the same bytes.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C ${CPACK_VORMIX_SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE commit_epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE git_failed)
  if(git_failed OR NOT commit_epoch MATCHES "^[0-9]+$")
    set(commit_epoch ${CPACK_VORMIX_RELEASE_EPOCH})
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${commit_epoch})
endif()
