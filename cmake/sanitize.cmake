# scripts/sanitize: AddressSanitizer and UndefinedBehaviorSanitizer; any report aborts the
# program that made it. gcc's "undefined" does not check float-to-integer conversions,
# so they are named. clang also checks the implicit integer conversions that change a value
# (a truncation, a sign change): not undefined, but each one a value lost; neither meets a
# report in Qt's headers. Unsigned wrap-around is left out: it is defined, and hashes and
# checksums rely on it.
set(quorvan_sanitizers address undefined float-cast-overflow)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    list(APPEND quorvan_sanitizers implicit-integer-truncation implicit-integer-sign-change)
endif()
list(JOIN quorvan_sanitizers "," quorvan_sanitizers)
add_compile_options(-fsanitize=${quorvan_sanitizers} -fno-sanitize-recover=all
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=${quorvan_sanitizers})
add_compile_definitions(QUORVAN_SANITIZED)
