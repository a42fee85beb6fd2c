# A stream of several frames restores through a pipe, and compressing from a pipe on
# three threads gives the bytes a file gives.
zarvin -dc < "$CLI_DATA/big.zrv" | cmp - "$CLI_DATA/big"
cat "$CLI_DATA/big" | zarvin -T3 | cmp - "$CLI_DATA/big.zrv"
