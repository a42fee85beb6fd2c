# A closed standard error is not given to the output file: the -v summary and the
# progress line do not land in the restored file or the stream, which stay exact.
zarvin -d -v -o restored < "$CLI_DATA/text.zrv" 2>&-
same restored "$CLI_DATA/text"
zarvin -v -o packed.zrv < "$CLI_DATA/text" 2>&-
zarvin -dc packed.zrv | cmp - "$CLI_DATA/text"
