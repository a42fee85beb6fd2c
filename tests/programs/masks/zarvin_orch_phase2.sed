# The driver's time, and the processor count of the machine that runs it.
s/^Time elapsed: [0-9]+\.[0-9]{2} ms$/Time elapsed: <ms> ms/
s/^CPU cores detected: [0-9]+$/CPU cores detected: <cpus>/
