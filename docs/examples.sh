#!/bin/sh
# The first job with tarvosen, from nothing: the examples of README.md and of
# both manual pages. Each block between "# example: NAME" and "# end" is
# quoted word for word in those pages; docs/check-examples.sh checks that the
# pages still hold every block, runs this script against the built program
# in an empty folder and checks what it left there.
#
#   PATH=/folder/of/tarvosen:$PATH sh docs/examples.sh   (in an empty folder)

# Files to work on: a letter, and a folder of documents with one subfolder
# in it (a subfolder is no file, so its encoding is refused and reported).
printf 'Querida Ana:\nel jueves a las seis.\n' >carta.txt
mkdir -p documentos/subcarpeta
printf 'primer documento\n' >documentos/uno.txt
printf 'segundo documento, algo mas largo\n' >documentos/dos.txt
head -c 70000 /dev/urandom >documentos/foto.jpg

# example: book
printf '%s\n' A 1 casa 'mi clave uno' 'clave dos' tres cuatro \
  cinco seis siete ocho nueve diez 12345 3.14 S |
  tarvosen claves.lib >/dev/null
# end

# example: one-file
tarvosen claves.lib 1 c carta.txt carta.qvt 0 >cifrado.log
tarvosen claves.lib 1 d carta.qvt carta-vuelta.txt 0 >descifrado.log
cmp carta.txt carta-vuelta.txt && echo iguales
# end

# example: loop
mkdir -p cifrados registros
for f in documentos/*; do
  n="${f##*/}"
  tarvosen --estricto claves.lib 1 c "$f" "cifrados/$n.qvt" 0 \
    >"registros/$n.log" 2>>errores.txt ||
    echo "no se ha cifrado: $f (registro: registros/$n.log)"
done
# end

# example: parallel
printf '%s\0' documentos/* |
  xargs -0 -n 1 -P "$(nproc)" sh -c '
    n="${1##*/}"
    tarvosen --estricto claves.lib 1 c "$1" "cifrados/$n.qvt" 0 \
      >"registros/$n.log" 2>>errores.txt ||
      echo "no se ha cifrado: $1"' sh
# end

# example: compare
for c in cifrados/*.qvt; do
  f="documentos/$(basename "$c" .qvt)"
  tarvosen --estricto claves.lib 1 d "$c" vuelta.tmp 0 >registro.log &&
    cmp -s "$f" vuelta.tmp || echo "distinto: $f"
done
# end

# example: erase
printf '%s\n' B vuelta.tmp s S '' | tarvosen >/dev/null
# end
