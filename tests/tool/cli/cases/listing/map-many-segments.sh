# More segments than marks: 64 marks, each the kind of most bytes under it.
zarvin -lv "$CLI_DATA/big.zrv" | grep map
