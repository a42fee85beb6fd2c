# The map shows where the data changes character: 1 MiB each of text, a staircase,
# random bytes and zeros.
"$WRITE_DATA" mixed 4M four
zarvin -c four | zarvin -lv | grep map
