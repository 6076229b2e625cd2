# cmake -DINPUT=FILE -DOUTPUT=SOURCE -DSYMBOL=NAME -P embed_file.cmake
# Writes a C++ source that defines the bytes of FILE as
#   extern const unsigned char NAME[]; extern const unsigned long NAME_size;
# so that a binary carries the file without needing it beside it at run time.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
# Sixteen bytes a line: "0x.., " for each.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp
  "// Generated from ${INPUT} by cmake/embed_file.cmake; do not edit.\n"
  "namespace eval {\n"
  "extern const unsigned char ${SYMBOL}[];\n"
  "extern const unsigned long ${SYMBOL}_size;\n"
  "alignas(64) const unsigned char ${SYMBOL}[${size} + 1] = {\n${bytes}0};\n"
  "const unsigned long ${SYMBOL}_size = ${size};\n"
  "} // namespace eval\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
