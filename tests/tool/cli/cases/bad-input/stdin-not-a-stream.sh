printf 'this is not a zarvin stream at all' | zarvin -d
