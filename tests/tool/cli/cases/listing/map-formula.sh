# Bytes made by a rule are stored as the rule.
"$WRITE_DATA" formula 2M rule
zarvin -c rule | zarvin -lv | grep map
