# The map shows where the data changes character: a segment each of text, random bytes,
# bytes made by a rule, and text again.
"$WRITE_DATA" text "$SEG" t
"$WRITE_DATA" random "$SEG" r
"$WRITE_DATA" formula "$SEG" f
cat t r f t | zarvin | zarvin -lv | grep "  map "
