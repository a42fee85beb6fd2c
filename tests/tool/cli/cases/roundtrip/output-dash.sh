# -o - is standard output, not a file named '-'.
use text rand
zarvin -o - text rand | zarvin -d -o - > dash.out
cat text rand | cmp - dash.out
absent ./-
