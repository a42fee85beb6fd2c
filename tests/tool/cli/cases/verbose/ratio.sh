# -v prints the ratio as -l and -b do, original / compressed; -tv the restored length.
"$WRITE_DATA" text 10K attr
packed=$(zarvin -c attr | wc -c)
expect 0 "attr: ratio $(awk "BEGIN { printf \"%.3f\", 10240 / $packed }") (10240 => $packed bytes, attr.zrv)" zarvin -v attr
expect 0 "attr.zrv: OK (10240 bytes)" zarvin -tv attr.zrv
