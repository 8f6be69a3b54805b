# Writes SITE/files.json: the size and SHA-256 of each of FILES (in SITE),
# which the page checks before it starts the program, so that a file cut
# short or damaged on its way is told from a broken game.
#   cmake -DSITE=dir -DFILES=a,b -P file_sums.cmake
string(REPLACE "," ";" names "${FILES}")
set(entries)
foreach(name ${names})
  file(SIZE ${SITE}/${name} bytes)
  file(SHA256 ${SITE}/${name} sum)
  list(APPEND entries "  \"${name}\": { \"bytes\": ${bytes}, \"sha256\": \"${sum}\" }")
endforeach()
list(JOIN entries ",\n" body)
file(WRITE ${SITE}/files.json.tmp "{\n${body}\n}\n")
file(RENAME ${SITE}/files.json.tmp ${SITE}/files.json)
