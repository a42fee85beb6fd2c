# The hidden temporary name fits the name limit as the output's does.
long=$(printf 'e%.0s' {1..251})
printf long > "$long"
cp "$long" long.orig
zarvin "$long"
rm "$long"
zarvin -d "$long.zrv"
same "$long" long.orig
no_temporaries
