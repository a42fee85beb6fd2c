Frames Segments  Plain Transformed Stored Formula    Compressed      Original   Ratio  File
     2        -      -           -      -       -  +[0-9]+        614400 +[0-9.]+  two\.gz \(gzip\)
     1        -      -           -      -       -  +[0-9]+        307200 +[0-9.]+  one\.zst \(zstd\)
     3        0      0           0      0       0  +[0-9]+        921600 +[0-9.]+  \(2 files\)
1
