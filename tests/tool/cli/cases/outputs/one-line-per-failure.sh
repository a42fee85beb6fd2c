# -o: one line per failing file, naming it: a refused input once (not the output as well),
# and a failure of the output itself under the output's name, however many inputs.
printf 'one\n' > a
printf 'two\n' > b
zarvin -c a > a.zrv
printf 'not a stream' > bad.zrv
expect 1 "zarvin: bad.zrv: not a .zrv stream" zarvin -d -o ab a.zrv bad.zrv a.zrv
expect 1 "zarvin: missing: No such file or directory" zarvin -o ab.zrv a missing b
head -c 200000 "$CLI_DATA/rand" > r1
head -c 200000 "$CLI_DATA/rand" > r2
expect 1 "zarvin: r.zrv: write error: File too large" "ulimit -f 64; zarvin -o r.zrv r1 r2"
absent ab ab.zrv r.zrv
no_temporaries
