# Wall-clock times: the analysis time and the time column of every row.
s/^(  Analysis:    )-?[0-9]+\.[0-9]{2} ms$/\1<time> ms/
s/(x   ) *-?[0-9]+\.[0-9]{2} ms   /\1<time> ms   /
