# A file over the size limit is a write error, not death by SIGXFSZ with a partial
# temporary file left; both ways.
"$WRITE_DATA" text 2M big.text
zarvin -c big.text > bt.zrv
expect 1 "zarvin: big.text.zrv: write error: File too large" "ulimit -f 64; zarvin big.text"
expect 1 "zarvin: bt.out: write error: File too large" "ulimit -f 64; zarvin -d -o bt.out bt.zrv"
absent big.text.zrv bt.out
no_temporaries
