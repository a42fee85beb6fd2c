# --rm -o with one file named twice: the output holds it twice, and it is removed once,
# without a failure for the second name.
printf data > a
zarvin --rm -o x.zrv a ./a
absent a
[ "$(zarvin -dc x.zrv)" = datadata ] || fail "x.zrv does not hold a twice"
