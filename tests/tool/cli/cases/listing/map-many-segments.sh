# A mark per segment, up to 64 of them: two chunks and half a segment of mixed data.
zarvin -lv "$CLI_DATA/big.zrv" | grep "  map "
