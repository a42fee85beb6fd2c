# --rm with -o removes the source once the named output is complete.
"$WRITE_DATA" text 10K attr
cp attr attr.orig
zarvin --rm -o attr.z attr
absent attr
zarvin -d -o attr attr.z
same attr attr.orig
