# Run as unzarvin the tool restores; as zarvincat it restores to standard output.
use hello.zrv
ln -s "$(command -v zarvin)" unzarvin
ln -s "$(command -v zarvin)" zarvincat
expect 0 "" ./zarvincat hello.zrv
expect_out hello
expect 0 "" ./unzarvin hello.zrv
same hello "$CLI_DATA/hello"
