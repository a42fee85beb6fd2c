# A stream cut in its first header, short of its end, or at its first frame's end.
head -c 7 "$CLI_DATA/text.zrv" > cut_header.zrv
refused -l cut_header.zrv truncated
head -c $(($(wc -c < "$CLI_DATA/text.zrv") - 5)) "$CLI_DATA/text.zrv" > cut_tail.zrv
refused -l cut_tail.zrv truncated
head -c "$(u32 "$CLI_DATA/big.zrv" 10)" "$CLI_DATA/big.zrv" > cut_frame.zrv
refused cut_frame.zrv truncated
