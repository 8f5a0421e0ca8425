# Lays out every image of art/sizes.txt on one sheet (shelf packing, in table order) and renders
# it with rsvg-convert at 2x, the images being their @2 renders shown at their 1x size.
# Inputs: SIZES, ASSET_DIR, SHEET_SVG, SHEET_PNG, RSVG_CONVERT.
set(sheet_width 1160)
set(margin 16)
set(gap 18)
set(label_height 26)

file(STRINGS ${SIZES} lines)
get_filename_component(sheet_dir ${SHEET_SVG} DIRECTORY)
file(RELATIVE_PATH rel_assets ${sheet_dir} ${ASSET_DIR})

set(x ${margin})
set(y 64)
set(row_height 0)
set(items "")
set(count 0)
foreach(line ${lines})
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
  list(GET fields 0 path)
  list(GET fields 1 w)
  list(GET fields 2 h)
  # a cell is at least as wide as its label
  string(LENGTH "${path} ${w}x${h}" label_chars)
  math(EXPR label_w "${label_chars} * 7")
  set(cell_w ${w})
  if(label_w GREATER cell_w)
    set(cell_w ${label_w})
  endif()
  math(EXPR right "${x} + ${cell_w}")
  if(right GREATER sheet_width AND x GREATER margin)
    math(EXPR y "${y} + ${row_height} + ${label_height} + ${gap}")
    set(x ${margin})
    set(row_height 0)
  endif()
  if(h GREATER row_height)
    set(row_height ${h})
  endif()
  set(png ${rel_assets}/${path}@2.png)
  if(NOT EXISTS ${ASSET_DIR}/${path}@2.png)
    message(FATAL_ERROR "missing render ${ASSET_DIR}/${path}@2.png: build quillow_assets first")
  endif()
  math(EXPR ty "${y} + ${h} + 15")
  math(EXPR fx "${x} - 1")
  math(EXPR fy "${y} - 1")
  math(EXPR fw "${w} + 2")
  math(EXPR fh "${h} + 2")
  string(APPEND items
    "  <rect x=\"${fx}\" y=\"${fy}\" width=\"${fw}\" height=\"${fh}\" fill=\"url(#checker)\" stroke=\"#ffffff\" stroke-opacity=\"0.35\" stroke-dasharray=\"3 3\"/>\n"
    "  <image x=\"${x}\" y=\"${y}\" width=\"${w}\" height=\"${h}\" xlink:href=\"${png}\"/>\n"
    "  <text x=\"${x}\" y=\"${ty}\">${path} <tspan fill=\"#ffd23f\">${w}x${h}</tspan></text>\n")
  math(EXPR x "${x} + ${cell_w} + ${gap}")
  math(EXPR count "${count} + 1")
endforeach()
math(EXPR sheet_height "${y} + ${row_height} + ${label_height} + ${margin}")

file(WRITE ${SHEET_SVG}
"<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"${sheet_width}\" height=\"${sheet_height}\" viewBox=\"0 0 ${sheet_width} ${sheet_height}\">\n"
"  <defs>\n"
"    <pattern id=\"checker\" width=\"16\" height=\"16\" patternUnits=\"userSpaceOnUse\">\n"
"      <rect width=\"16\" height=\"16\" fill=\"#3b1e6e\"/>\n"
"      <rect width=\"8\" height=\"8\" fill=\"#4a2a82\"/><rect x=\"8\" y=\"8\" width=\"8\" height=\"8\" fill=\"#4a2a82\"/>\n"
"    </pattern>\n"
"  </defs>\n"
"  <rect width=\"100%\" height=\"100%\" fill=\"#22103f\"/>\n"
"  <text x=\"${margin}\" y=\"36\" font-family=\"DejaVu Sans, sans-serif\" font-size=\"22\" font-weight=\"bold\" fill=\"#ffffff\">Quillow Bingo art: ${count} images (1x sizes, rendered from @2)</text>\n"
"  <g font-family=\"DejaVu Sans Mono, monospace\" font-size=\"11\" fill=\"#e8dcff\">\n"
"${items}"
"  </g>\n"
"</svg>\n")
execute_process(COMMAND ${RSVG_CONVERT} --zoom=2 --format=png --output=${SHEET_PNG} ${SHEET_SVG}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "rsvg-convert failed on ${SHEET_SVG}")
endif()
message(STATUS "Contact sheet: ${SHEET_PNG}")
