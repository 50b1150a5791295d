# Read by ctest after the platform tests are listed (tests/CMakeLists.txt): the suites that talk to
# the local HTTPS update server (HttpsClient*, Updater*, also under an instantiation prefix such as
# "Folders/") need the update_server fixture, which starts e2e/update_server.py before them and
# ends it after them.
if(EXISTS "${update_server_listing}")
  file(STRINGS "${update_server_listing}" listed
    REGEX "^add_test\\(\\[=\\[platform_tests\\.([A-Za-z0-9_]+/)?(HttpsClient|Updater)")
  foreach(line IN LISTS listed)
    if(line MATCHES "^add_test\\(\\[=\\[([^]]+)\\]=\\]")
      set_tests_properties("${CMAKE_MATCH_1}" PROPERTIES FIXTURES_REQUIRED update_server)
    endif()
  endforeach()
endif()
