# A closed standard output or input fails as a closed descriptor does, and no file
# takes its place.
expect 1 "zarvin: stdout: write error: Bad file descriptor" "zarvin -c '$CLI_DATA/text' >&-"
expect 1 "zarvin: stdin: read error: Bad file descriptor" "zarvin -d -o none <&-"
absent none
no_temporaries
