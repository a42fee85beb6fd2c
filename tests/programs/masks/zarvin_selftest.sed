# The context record carries the current time, so its container's size varies by a few bytes.
/Testing: FrameworkContext/,/Passes:/{
  s/^(  Compressed size: )[0-9]+( bytes)$/\1N\2/
  s/^(  Compression ratio: )[0-9]+\.[0-9]{2}(:1)$/\1N\2/
  s/^(  Space savings: )-?[0-9]+\.[0-9](%)$/\1N\2/
}
