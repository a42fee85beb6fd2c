  map    \[[dc]{9}\]
