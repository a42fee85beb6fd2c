  map \[[dc]{17}\]
