# --progress draws a line on standard error, with the file's name and length.
use big
zarvin --progress -c big > /dev/null 2> err.txt
grep -q "big: .* of 68.0 MiB" err.txt || fail "--progress drew no line: $(cat -v err.txt)"
