# Prints the size of a .COM program and how the 64 KB segment is shared, from the linker map.
# Run as: cmake -DCOM=path/KALMEX.COM -P size.cmake (the map lies beside it as KALMEX.COM.map).
file(SIZE ${COM} file_bytes)
file(STRINGS ${COM}.map bss_line REGEX " __bss_end = \\.")
if(NOT bss_line MATCHES "^ *([0-9a-fA-F]+) ")
  message(FATAL_ERROR "${COM}: no __bss_end in ${COM}.map")
endif()
math(EXPR image_end "0x${CMAKE_MATCH_1}" OUTPUT_FORMAT DECIMAL)
math(EXPR stack_bytes "0xFFFE - ${image_end}")
math(EXPR zeroed_bytes "${image_end} - 0x100 - ${file_bytes}")
get_filename_component(name ${COM} NAME)
message("${name}: ${file_bytes} bytes (code and data), ${zeroed_bytes} bytes of zeroed data, "
        "${stack_bytes} bytes left for the stack of the 64 KB segment")
