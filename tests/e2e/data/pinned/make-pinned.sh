#!/usr/bin/env bash
# Makes the pinned key book and encoded files of this folder with a built
# tarvosen, in batch mode, as a user would:
#
#   tests/e2e/data/pinned/make-pinned.sh build/release/shell/tarvosen
#
# Run once; the files are checked in and the cases
# tests/e2e/cases/pinned_*.case decode them with every later build and
# compare the results with the plain files byte for byte. Running it again
# makes other encoded files (the fattening stage's filler bytes follow the
# clock): do so only when the encoded format is meant to change.
set -euo pipefail
exe="$(realpath -- "$1")"
cd "$(dirname "$0")"
rm -f libro.key ./*.enc

# The plain file: Spanish text in Windows-1252 (n with tilde is 0xF1), 1200
# bytes, CR LF line ends.
: > plano.txt
line=0
while (( $(stat -c %s plano.txt) < 1200 )); do
  line=$((line + 1))
  printf 'L\xEDnea %02d: el ni\xF1o guarda la clave en el libro; \xBFcifrado? \xA1s\xED!\r\n' "$line" >> plano.txt
done
truncate -s 1200 plano.txt

# Two confirmation files: a short one (300 bytes, shorter than the data) and
# a long one (1500 bytes, at least as long as the data).
head -c 300 plano.txt | tr 'a-z' 'A-Z' > confirma_corta.txt
{ cat plano.txt; head -c 300 plano.txt; } | tr 'a-m' 'n-z' > confirma_larga.txt

# The key book, through the secondary key menu: two records. Record 1:
# fattening 3456.789 (digits 3456789000: blocks of 384 bytes, 3 filler
# bytes after each) and disorder -1.2345 (digits 1234500000, point 1,
# negative: blocks of 48 bytes rotated by 25); every user key has at least 6
# characters, so every column-block stage transforms. Record 2: other
# numbers, and a key4 of 4 characters (column-block stage 16 copies).
printf '%s\n' A 2 \
  fijada "clave uno" "clave dos" "clave tres" "clave cuatro" "clave cinco" \
  "clave seis" "clave siete" "clave ocho" "clave nueve" "clave diez" \
  3456.789 -1.2345 \
  segunda "alfa alfa" "beta beta" "gamma gamma" dado "epsilon" \
  "zeta zeta" "eta eta eta" "theta theta" "iota iota" "kappa kappa" \
  98765.4321 7.654321 \
  S | "$exe" libro.key > /dev/null || true
[[ $(stat -c %s libro.key) == 1410 ]]

# Record 1 without a confirmation file, and with the short one.
"$exe" libro.key 1 c plano.txt sin_confirmacion.enc > /dev/null || true
"$exe" libro.key 1 c plano.txt confirmacion_corta.enc confirma_corta.txt > /dev/null || true
# Record 2 with the long confirmation file and personalisation texts for
# stages 1, 3, 8, 9 (A and B) and 10 (C); the others built-in.
"$exe" libro.key 2 c plano.txt textos.enc confirma_larga.txt \
  "texto uno" 0 "texto tres" 0 0 0 0 "texto ocho" \
  "A de la etapa nueve" "B de la etapa nueve, con mas de veintiun letras" 0 \
  0 0 "C de la etapa diez, con mas de treinta y dos letras" > /dev/null || true
ls -l
