# Bytes made by a rule are stored as the rule.
"$WRITE_DATA" formula $((2 * SEG)) rule
zarvin -c rule | zarvin -lv | grep "  map "
