# Third-party libraries, wrapped in INTERFACE targets so that the core library
# sees only wxBase + wxXML and the GUI sees the whole toolkit.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(CRYPTOPP REQUIRED IMPORTED_TARGET libcrypto++)
# Crypto++ comes from its static archive where there is one: only the few
# algorithms in use are linked, and the program's start does not relocate
# the whole shared library (several milliseconds of every command).
find_library(CRYPTOPP_ARCHIVE NAMES libcryptopp.a libcrypto++.a HINTS ${CRYPTOPP_LIBRARY_DIRS})
add_library(qv_cryptopp INTERFACE)
if(CRYPTOPP_ARCHIVE)
  target_include_directories(qv_cryptopp SYSTEM INTERFACE ${CRYPTOPP_INCLUDE_DIRS})
  target_link_libraries(qv_cryptopp INTERFACE ${CRYPTOPP_ARCHIVE} Threads::Threads)
else()
  target_link_libraries(qv_cryptopp INTERFACE PkgConfig::CRYPTOPP)
endif()
# libcurl is opened at run time, on the first request (src/Common/CurlLibrary.h):
# the core needs only its header. Tests that talk to the sandbox link it.
find_package(CURL REQUIRED)
add_library(qv_curl_headers INTERFACE)
target_include_directories(qv_curl_headers SYSTEM INTERFACE
  $<TARGET_PROPERTY:CURL::libcurl,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(qv_curl_headers INTERFACE ${CMAKE_DL_LIBS})
find_package(simdjson REQUIRED)
find_package(EXPAT REQUIRED)

find_package(wxWidgets 3.2 REQUIRED COMPONENTS xml base)
add_library(qv_wxbase INTERFACE)
target_include_directories(qv_wxbase SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(qv_wxbase INTERFACE ${wxWidgets_DEFINITIONS})
target_compile_options(qv_wxbase INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(qv_wxbase INTERFACE ${wxWidgets_LIBRARIES})

if(QV_BUILD_GUI)
  set(wxWidgets_DEFINITIONS "")
  set(wxWidgets_CXX_FLAGS "")
  find_package(wxWidgets 3.2 REQUIRED COMPONENTS html xml core base)
  list(REMOVE_DUPLICATES wxWidgets_DEFINITIONS)
  add_library(qv_wxgui INTERFACE)
  target_include_directories(qv_wxgui SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
  target_compile_definitions(qv_wxgui INTERFACE ${wxWidgets_DEFINITIONS})
  target_compile_options(qv_wxgui INTERFACE ${wxWidgets_CXX_FLAGS})
  target_link_libraries(qv_wxgui INTERFACE ${wxWidgets_LIBRARIES})
endif()
