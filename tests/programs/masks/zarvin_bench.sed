# The two time columns of every table row.
s/\| +[0-9]+\.[0-9]{2} ms \| +[0-9]+\.[0-9]{2} ms \|/| TIME ms | TIME ms |/
