# libcurl as the HTTP layer is written for it: the ABI of soname libcurl.so.4, built on
# OpenSSL, since the certificate code hands libcurl an OpenSSL certificate store. Another
# flavour (GnuTLS, NSS) would build and then fail every https request, so configuring stops.
find_package(CURL REQUIRED)

get_target_property(brevora_curl_library CURL::libcurl LOCATION)
if(NOT CMAKE_CROSSCOMPILING)
    try_run(brevora_curl_probe_ran brevora_curl_probe_built
        ${CMAKE_BINARY_DIR}/curl_tls_probe ${CMAKE_CURRENT_LIST_DIR}/curl_tls_probe.cpp
        LINK_LIBRARIES CURL::libcurl
        COMPILE_OUTPUT_VARIABLE brevora_curl_probe_log
        RUN_OUTPUT_VARIABLE brevora_curl_tls)
    if(NOT brevora_curl_probe_built OR NOT brevora_curl_probe_ran EQUAL 0)
        message(FATAL_ERROR "Could not run a program against ${brevora_curl_library}:\n"
            "${brevora_curl_probe_log}")
    endif()
    string(STRIP "${brevora_curl_tls}" brevora_curl_tls)
    if(NOT brevora_curl_tls MATCHES "^OpenSSL/")
        message(FATAL_ERROR "${brevora_curl_library} speaks TLS through '${brevora_curl_tls}', "
            "not OpenSSL; Brevora's certificate code needs libcurl built on OpenSSL "
            "(install libcurl4-openssl-dev, or point CURL_LIBRARY at such a libcurl)")
    endif()
endif()

execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${brevora_curl_library}
    OUTPUT_VARIABLE brevora_curl_headers)
string(REGEX MATCH "SONAME +([^\n]+)" brevora_curl_soname "${brevora_curl_headers}")
set(brevora_curl_soname "${CMAKE_MATCH_1}")
if(NOT brevora_curl_soname STREQUAL "libcurl.so.4")
    message(FATAL_ERROR "${brevora_curl_library} has the soname '${brevora_curl_soname}'; "
        "Brevora is written for libcurl.so.4 (install libcurl4-openssl-dev)")
endif()

message(STATUS "libcurl: ${brevora_curl_soname}, TLS through ${brevora_curl_tls}")
