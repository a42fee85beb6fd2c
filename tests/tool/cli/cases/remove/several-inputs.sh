# --rm with -o and several inputs: every source goes once the whole output is checked.
printf one > rm1
printf two > rm2
zarvin --rm -o rm.zrv rm1 rm2
absent rm1 rm2
[ "$(zarvin -dc rm.zrv)" = onetwo ] || fail "rm.zrv does not restore to both sources"
