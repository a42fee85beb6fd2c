# Lines that name a long path are printed whole, however long.
deep=$(printf 'd%.0s' {1..200})/$(printf 'e%.0s' {1..200})
mkdir -p "$deep"
long=$deep/$(printf 'n%.0s' {1..200})
cp "$CLI_DATA/text" "$long"
zarvin -v "$long" 2> err.txt
grep -qF "$long.zrv)" err.txt || fail "-v cut its line: $(wc -c < err.txt) bytes"
zarvin -l "$long.zrv" > out.txt
grep -qF -- " $long.zrv" out.txt || fail "-l cut its row: $(tail -c 100 out.txt)"
