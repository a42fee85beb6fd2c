# Wall-clock times of the two entropies and their quotient.
s/^(  Double time:        )-?[0-9]+\.[0-9]{2} ms$/\1<time> ms/
s/^(  GMP time:           )-?[0-9]+\.[0-9]{2} ms$/\1<time> ms/
s/^(  Slowdown:           ).*x$/\1<ratio>x/
