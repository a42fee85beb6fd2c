# Wall-clock times of the methods.
s/^Time: -?[0-9]+\.[0-9]{2} ms$/Time: <time> ms/
s/^Post-processing time: -?[0-9]+\.[0-9]{2} ms$/Post-processing time: <time> ms/
